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
const fs = require("node:fs");
const path = require("node:path");
const {test} = require("node:test");
const h = require("./harness.js");

const dir = process.env.MC_WEB_DIR || "";
h.skipUnless(fs.existsSync(path.join(dir, "worker.js")), "the explorer (web/build.sh)",
             "MC_REQUIRE_WEB");
const worker = h.loadWorker(dir);


// The array job's messages; the last one ends it.
async function run(element, texts, line, grid, scan) {
  return worker.send(h.arrayJob(element, texts, line, grid, scan)).done;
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
  assert.ok(worst <= h.ARRAY_TOLERANCE, `${label}: abs Gamma differs by ${worst}`);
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
    const [t] = await worker.send({type: "touchstone", array: h.arrayJob(element, texts, line, grid, scan),
                                   z0: 50}).done;
    const native = h.nativeArray(h.mcarrayFile(layout.array, scan, N), N);
    const c = h.compareTouchstone(t.text, native.touchstone, label);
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

test("the Touchstone file is of the array asked for, formed again when another is kept", async () => {
  const texts = {units: 2, size1: "3.06", size2: "4.0", frequency: "4.8"};
  const line = {polarization: "0", points: "11"};
  const scan = {phi: 0, drive: "generators", z0: 50};
  const a = h.arrayJob("rect", texts, line, {nx: 2, ny: 2, dx: 0.75, dy: 0.75, wavelengths: true}, scan);
  const b = h.arrayJob("rect", texts, line, {nx: 3, ny: 1, dx: 0.8, dy: 0.8, wavelengths: true}, scan);
  await worker.send(a).done;
  const [first] = await worker.send({type: "touchstone", array: a, z0: 50}).done;
  await worker.send(b).done;
  const again = await worker.send({type: "touchstone", array: a, z0: 50}).done;
  assert.ok(again.some((m) => m.type === "array-matrix"), "the array was formed again");
  assert.strictEqual(again[again.length - 1].text, first.text);
  assert.match(first.text, /\n# GHz S RI R 50\r?\n/);
});
