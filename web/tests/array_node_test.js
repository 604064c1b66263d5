// The explorer's arrays in Node, held to the native mcarray: for a line of
// dipoles, a grid of rectangles and a grid of circularly polarized
// squares, the wasm's Touchstone text against the file mcarray writes for
// the same array (its [element] and [layout] written from the numbers the
// wasm took), and abs Gamma of every element in every direction against
// mcarray's scan CSV; and the refusals of the array tab at their fields.
//
// The two builds form the matrix from the same pair calls, whose results
// differ in the last bits where the C libraries' sine, cosine, log10,
// atan2 and hypot do (the pair sweeps keep 1e-6 relative); S and Gamma
// then come from solves whose rounding differs too (the portable LU
// against OpenBLAS, the product by the matrix against FFTW's for the
// imposed drive). The matrices here are well conditioned (the elements a
// half wavelength or more apart, referred to about their own impedance),
// so S and Gamma keep about that agreement: each value within 2e-6 of the
// largest |S| (or of 1 for Gamma). Lines whose numbers are the same bits
// are the same text; they are counted and reported.
//
// node web/tests/array_node_test.js, with MC_WEB_DIR the explorer's folder
// and MC_MCARRAY the program (CTest sets them).
"use strict";

const assert = require("node:assert");
const childProcess = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const {test} = require("node:test");
const h = require("./harness.js");

const dir = process.env.MC_WEB_DIR || "";
h.skipUnless(fs.existsSync(path.join(dir, "worker.js")), "the explorer (web/build.sh)",
             "MC_REQUIRE_WEB");
const worker = h.loadWorker(dir);

const TOLERANCE = 2e-6;

// The array job's messages; the last one ends it.
async function run(element, texts, line, grid, scan) {
  return worker.send(h.arrayJob(element, texts, line, grid, scan)).done;
}

function tomlValue(v) {
  if (typeof v === "string") return JSON.stringify(v);
  // JavaScript writes a double with the fewest digits that read back as
  // it, so that mcarray reads the very number the wasm took.
  return String(v);
}

// mcarray's file of the array the wasm described, with its scan.
function mcarrayFile(described, scan, ports) {
  const out = ["[element]"];
  for (const [k, v] of Object.entries(described.element)) out.push(`${k} = ${tomlValue(v)}`);
  const g = described.layout;
  out.push("[layout]", `nx = ${g.nx}`, `ny = ${g.ny}`, `dx_m = ${g.dx_m}`, `dy_m = ${g.dy_m}`);
  if (described.element.ground) out.push(`height_m = ${g.height_m}`);
  out.push("[reference]", "z0_ohm = 50");
  out.push("[scan]", "theta_deg = { from = 0, to = 89, step = 1 }", `phi_deg = ${scan.phi}`,
           `drive = "${scan.drive}"`, `z0_ohm = ${tomlValue(scan.z0)}`);
  out.push("[output]", `touchstone = "array.s${ports}p"`, 'scan_csv = "scan.csv"');
  return out.join("\n") + "\n";
}

function mcarray(text, ports) {
  const program = process.env.MC_MCARRAY;
  assert.ok(program && fs.existsSync(program), "the mcarray program (MC_MCARRAY)");
  const folder = h.tempFolder("web-mcarray");
  try {
    fs.writeFileSync(path.join(folder, "array.toml"), text);
    const r = childProcess.spawnSync(program, ["array.toml", "--quiet"],
                                     {cwd: folder, encoding: "utf8",
                                      env: Object.assign({}, process.env, {MC_CPU: "scalar"})});
    assert.strictEqual(r.status, 0, `${r.stderr} ${r.signal} ${r.error}`);
    return {touchstone: fs.readFileSync(path.join(folder, `array.s${ports}p`), "utf8"),
            scan: fs.readFileSync(path.join(folder, "scan.csv"), "utf8")};
  } finally {
    h.removeFolder(folder);
  }
}

// The two Touchstone texts line by line: the same comments but the line
// that names the writer, the same option line, every number within
// TOLERANCE of the largest |S|. Returns the count of data lines and of
// those that are the same text.
function compareTouchstone(web, native, label) {
  const ends = (t) => (t.match(/\r\n/g) || []).length;
  assert.strictEqual(ends(web), ends(native), `${label}: the line ends`);
  const a = web.trimEnd().split(/\r?\n/), b = native.trimEnd().split(/\r?\n/);
  assert.strictEqual(a.length, b.length, `${label}: the lines`);
  assert.strictEqual(a[0], "! written by the mutual coupling explorer", label);
  assert.match(b[0], /^! written by mcarray from /, label);
  const values = (line) => line.trim().split(/\s+/).map(Number);
  let largest = 0;
  for (const line of b) {
    if (/^[!#]/.test(line)) continue;
    const v = values(line);
    for (let k = v.length % 2; k + 1 < v.length; k += 2) largest = Math.max(largest, Math.hypot(v[k], v[k + 1]));
  }
  let data = 0, same = 0, worst = 0;
  for (let i = 1; i < a.length; ++i) {
    if (/^[!#]/.test(b[i])) {
      assert.strictEqual(a[i], b[i], `${label}, line ${i + 1}`);
      continue;
    }
    ++data;
    if (a[i] === b[i]) ++same;
    const x = values(a[i]), y = values(b[i]);
    assert.strictEqual(x.length, y.length, `${label}, line ${i + 1}: the values`);
    for (let k = 0; k < x.length; ++k) worst = Math.max(worst, Math.abs(x[k] - y[k]) / largest);
  }
  assert.ok(worst <= TOLERANCE, `${label}: S differs by ${worst} of the largest |S|`);
  return {data, same, worst};
}

// abs Gamma of every element and direction against mcarray's scan CSV.
function compareScan(scan, csv, label) {
  const {header, rows} = h.parseCsv(csv);
  const c = header.split(",");
  const [theta, element, abs] = ["theta_deg", "element", "abs_gamma"].map((n) => c.indexOf(n));
  assert.strictEqual(rows.length, scan.abs.length, `${label}: the rows`);
  let worst = 0;
  for (const r of rows) {
    const d = scan.theta.indexOf(Number(r[theta]));
    assert.ok(d >= 0, `${label}: theta ${r[theta]}`);
    const mine = scan.abs[d * scan.elements + Number(r[element]) - 1];
    worst = Math.max(worst, Math.abs(mine - Number(r[abs])));
  }
  assert.ok(worst <= TOLERANCE, `${label}: abs Gamma differs by ${worst}`);
  return worst;
}

const ARRAYS = [
  ["7 half-wave dipoles side by side, generators, conjugate", "vee",
   {length: "0.5", units: 4, diameter: "0.01", tilt: "0", frequency: "0.2997925",
    selfPoints: "250", mutualPoints: "50", ground: false}, {},
   {nx: 1, ny: 7, dx: 0.5, dy: 0.5, wavelengths: true},
   {phi: 90, drive: "generators", z0: "conjugate"}],
  ["3 x 3 rectangles in cm, imposed voltages, 50 ohm", "rect",
   {units: 2, size1: "3.06", size2: "4.0", frequency: "4.8"}, {polarization: "0", points: "21"},
   {nx: 3, ny: 3, dx: 4.7, dy: 5.5, wavelengths: false},
   {phi: 45, drive: "imposed", z0: 50}],
  ["2 x 2 squares in mm, left-hand circular, generators", "square",
   {units: 3, size1: "40.0", frequency: "2.45"}, {polarization: "1", points: "11"},
   {nx: 2, ny: 2, dx: 0.6, dy: 0.6, wavelengths: true},
   {phi: 0, drive: "generators", z0: "conjugate"}],
];

test("the Touchstone file and the scan are mcarray's for the same array", async () => {
  for (const [label, element, texts, line, grid, scan] of ARRAYS) {
    const messages = await run(element, texts, line, grid, scan);
    const last = messages[messages.length - 1];
    assert.strictEqual(last.type, "done", `${label}: ${JSON.stringify(last)}`);
    const layout = messages.find((m) => m.type === "array-layout");
    const result = messages.find((m) => m.type === "scan");
    const N = grid.nx * grid.ny;
    assert.strictEqual(result.elements, N);
    assert.strictEqual(result.theta.length, 90);
    const [t] = await worker.send({type: "touchstone", z0: 50}).done;
    const native = mcarray(mcarrayFile(layout.array, scan, N), N);
    const c = compareTouchstone(t.text, native.touchstone, label);
    const g = compareScan(result, native.scan, label);
    console.log(`${label}: ${c.same} of ${c.data} Touchstone data lines the same text;` +
                ` S within ${c.worst.toExponential(1)} of the largest, abs Gamma within` +
                ` ${g.toExponential(1)}`);
  }
});

test("the element's sizes typed in cm and mm are the metres an mcarray file gives", async () => {
  const messages = await run("rect", {units: 3, size1: "30.6", size2: "40", frequency: "4.8"},
                             {polarization: "0", points: "11"},
                             {nx: 2, ny: 1, dx: 5.5, dy: 5.5, wavelengths: false},
                             {phi: 0, drive: "generators", z0: "conjugate"});
  const {array} = messages.find((m) => m.type === "array-layout");
  assert.deepStrictEqual([array.element.length_m, array.element.width_m, array.layout.dx_m],
                         [0.0306, 0.04, 0.055]);
});

test("bad grids and scans are refused at their fields, and touching elements named", async () => {
  const RECT = {units: 2, size1: "3.06", size2: "4.0", frequency: "4.8"};
  const line = {polarization: "0", points: "21"};
  const good = {nx: 3, ny: 3, dx: 0.75, dy: 0.75, wavelengths: true};
  const scan = {phi: 0, drive: "generators", z0: "conjugate"};
  const cases = [
    [Object.assign({}, good, {nx: 0}), scan, {nx: "Invalid grid size: it must be from 1 to 32 (got 0)"}],
    [Object.assign({}, good, {ny: 33}), scan, {ny: "Invalid grid size: it must be from 1 to 32 (got 33)"}],
    [Object.assign({}, good, {dy: -1}), scan,
     {dy: "Invalid spacing: it must be greater than 0 (got -1.0)"}],
    [good, Object.assign({}, scan, {z0: 0}),
     {z0: "Invalid reference: it must be greater than 0 (got 0.0)"}],
    // 0.5 wavelength is 3.12 cm, less than the 3.06 cm long patches' 4 cm
    // width along y, so elements 1 and 4 overlap.
    [Object.assign({}, good, {dy: 0.5}), scan,
     {dx: `Invalid spacing: elements 1 at (0, 0) m and 4 at (0, ${0.5 * (0.2997925 / 4.8)}) m` +
          " touch or overlap"}],
  ];
  for (const [grid, s, expected] of cases) {
    const messages = await run("rect", RECT, line, grid, s);
    const last = messages[messages.length - 1];
    assert.strictEqual(last.type, "problems", JSON.stringify(grid));
    assert.deepStrictEqual(last.problems, expected);
  }
  // The points of the patches, in the program's words.
  const messages = await run("rect", RECT, {polarization: "0", points: "1"}, good, scan);
  assert.match(messages[messages.length - 1].problems.points, /^Invalid points in integrals: /);
});

test("a scan in another plane reuses the array's matrix", async () => {
  const texts = {units: 2, size1: "3.06", size2: "4.0", frequency: "4.8"};
  const line = {polarization: "0", points: "21"};
  const grid = {nx: 3, ny: 2, dx: 0.75, dy: 0.75, wavelengths: true};
  const first = await run("rect", texts, line, grid, {phi: 0, drive: "generators", z0: 50});
  assert.ok(first.some((m) => m.type === "array-matrix"));
  const second = await run("rect", texts, line, grid, {phi: 90, drive: "generators", z0: 50});
  assert.ok(!second.some((m) => m.type === "array-matrix"), "the matrix was formed again");
  const a = first.find((m) => m.type === "scan"), b = second.find((m) => m.type === "scan");
  // Broadside is the same direction in every plane; off it the planes differ.
  assert.deepStrictEqual(Array.from(a.abs.slice(0, 6)), Array.from(b.abs.slice(0, 6)));
  assert.notDeepStrictEqual(Array.from(a.abs.slice(6 * 30, 6 * 31)),
                            Array.from(b.abs.slice(6 * 30, 6 * 31)));
});
