// What the explorer's tests share: the native programs run from parameter
// files written here, their CSV files and the explorer's held side by
// side, and the explorer's worker loaded into Node as a page would start
// it.
"use strict";

const assert = require("node:assert");
const childProcess = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const vm = require("node:vm");

const SOURCE = path.resolve(__dirname, "..", "..");
const elements = require(path.join(SOURCE, "web", "page", "elements.js"));

// The agreement the explorer's numbers keep with the native programs'
// scalar path: the C libraries' sine, cosine, logarithm, atan2 and hypot
// differ in the last bit for a few arguments in a thousand.
const COUPLING_DB = 1e-4;
const RELATIVE = 1e-6;

// A test that lacks its tool is skipped (status 77), unless the variable
// that requires the tool is set.
function skipUnless(found, what, ...required) {
  if (found) return;
  if (required.some((name) => process.env[name])) {
    throw new Error(`${what} not found, and ${required.join(" or ")} requires it`);
  }
  console.log(`skipped: ${what} not found`);
  process.exit(77);
}

function tempFolder(name) {
  const root = path.join(os.tmpdir(), "mc-tests");
  fs.mkdirSync(root, {recursive: true});
  return fs.mkdtempSync(path.join(root, name + "-"));
}

function removeFolder(dir) {
  if (!process.env.MC_KEEP_TEST_FILES) fs.rmSync(dir, {recursive: true, force: true});
}

// ---------------------------------------------------------------------------
// The native programs.

// The parameter file of a run: the element's answers as typed (texts), and
// its radial lines {angle, polarization, points, start, stop, step, mode}.
function parameterFile(element, answers, lines) {
  const out = [];
  if (element === "vee") {
    for (const k of ["length", "units", "diameter", "tilt", "frequency", "selfPoints",
                     "mutualPoints"]) {
      out.push(String(answers[k]));
    }
    out.push(answers.ground ? "y" : "n");
    if (answers.ground) out.push(`${answers.height1} ${answers.height2}`);
    for (const l of lines) out.push(String(l.angle), `${l.start} ${l.stop} ${l.step}`, String(l.mode), "n", "n");
    out.push("-1");
  } else {
    out.push(String(answers.units), String(answers.size1));
    if (element === "rect") out.push(String(answers.size2));
    out.push(String(answers.frequency));
    for (const l of lines) {
      out.push(String(l.angle), String(l.polarization), String(l.points),
               `${l.start},${l.stop},${l.step}`, String(l.mode), "n", "n");
    }
    out.push("0", "0", "41", "0,0,0");
  }
  return out.join("\n") + "\n";
}

function programPath(element) {
  const program = elements.ELEMENTS[element].program;
  const p = process.env["MC_" + program.toUpperCase()];
  assert.ok(p && fs.existsSync(p), `the ${program} program (MC_${program.toUpperCase()})`);
  return p;
}

// The CSV file of the native program run on these answers, on its scalar
// path.
function nativeCsv(element, answers, lines) {
  const dir = tempFolder("web-native");
  try {
    fs.writeFileSync(path.join(dir, "run.par"), parameterFile(element, answers, lines));
    const run = childProcess.spawnSync(programPath(element),
                                       ["run.par", "--csv", "run.csv", "--quiet"],
                                       {cwd: dir, env: Object.assign({}, process.env, {MC_CPU: "scalar"}),
                                        encoding: "utf8"});
    assert.strictEqual(run.status, 0, `${element}: ${run.stderr}`);
    return fs.readFileSync(path.join(dir, "run.csv"), "utf8");
  } finally {
    removeFolder(dir);
  }
}

// The message a program gives at the keyboard for the first answer it
// refuses, after the answers typed (one per line).
function nativeRefusal(element, typed) {
  const dir = tempFolder("web-keyboard");
  const run = childProcess.spawnSync(programPath(element), [],
                                     {input: ["0", ...typed].join("\n") + "\n", cwd: dir,
                                      encoding: "utf8"});
  removeFolder(dir);
  const m = /Invalid [^\r\n]*/.exec(run.stdout);
  assert.ok(m, `${element} refused none of ${JSON.stringify(typed)}:\n${run.stdout}`);
  return m[0];
}

// ---------------------------------------------------------------------------
// The two CSV files side by side.

function parseCsv(text) {
  const lines = text.split("\n").filter((l) => l.length > 0);
  return {header: lines[0], rows: lines.slice(1).map((l) => l.split(","))};
}

// Holds the explorer's CSV text to the native one: the same header, rows,
// sweeps, angles, points, separations, notes and frequency; the coupling
// within COUPLING_DB, each complex value within RELATIVE of its size and
// the self terms (G, or Z11 and Z22) within RELATIVE of the largest. Returns
// the count of rows and of rows identical to the bit, and the largest
// differences.
function compareCsv(web, native, label) {
  const a = parseCsv(web), b = parseCsv(native);
  assert.strictEqual(a.header, b.header, `${label}: the header`);
  assert.strictEqual(a.rows.length, b.rows.length, `${label}: the rows`);
  const columns = b.header.split(",");
  const coupling = columns.indexOf("coupling_db");
  const note = columns.indexOf("note");
  // Pairs of columns: Z21/R11 or Y21/Y11, and Zin.
  const complexes = [];
  for (let c = coupling + 1; c + 1 < note; c += 2) complexes.push(c);
  // After the note, in every row: the frequency, then the self terms.
  const frequency = columns.indexOf("frequency_ghz");
  assert.strictEqual(frequency, note + 1, `${label}: the frequency follows the note`);
  const selfTerms = columns.slice(frequency + 1).map((_, k) => frequency + 1 + k);
  let identical = 0, worstDb = 0, worstRelative = 0;
  a.rows.forEach((r, i) => {
    const s = b.rows[i];
    const where = `${label}, row ${i + 1} (${s.slice(0, coupling).join(",")})`;
    assert.deepStrictEqual(r.slice(0, coupling), s.slice(0, coupling), where);
    assert.strictEqual(r[note], s[note], `${where}: the note`);
    assert.strictEqual(r[frequency], s[frequency], `${where}: the frequency`);
    const scale = Math.max(...selfTerms.map((c) => Math.abs(Number(s[c]))));
    for (const c of selfTerms) {
      const d = Math.abs(Number(r[c]) - Number(s[c]));
      assert.ok(d <= RELATIVE * scale, `${where}: ${columns[c]} ${r[c]} against ${s[c]}`);
      worstRelative = Math.max(worstRelative, d / scale);
    }
    if (r.join(",") === s.join(",")) ++identical;
    if (s[coupling] === "") {
      assert.strictEqual(r[coupling], "", where);
      return;
    }
    const db = Math.abs(Number(r[coupling]) - Number(s[coupling]));
    assert.ok(db <= COUPLING_DB, `${where}: coupling ${r[coupling]} against ${s[coupling]} dB`);
    worstDb = Math.max(worstDb, db);
    for (const c of complexes) {
      const d = Math.hypot(Number(r[c]) - Number(s[c]), Number(r[c + 1]) - Number(s[c + 1]));
      const size = Math.hypot(Number(s[c]), Number(s[c + 1]));
      const relative = size > 0 ? d / size : d;
      assert.ok(relative <= RELATIVE,
                `${where}: ${columns[c]} ${r[c]}, ${r[c + 1]} against ${s[c]}, ${s[c + 1]}`);
      worstRelative = Math.max(worstRelative, relative);
    }
  });
  return {rows: a.rows.length, identical, worstDb, worstRelative};
}

function report(label, c) {
  console.log(`${label}: ${c.identical} of ${c.rows} rows bit-identical to the native ones;` +
              ` largest differences ${c.worstDb.toExponential(1)} dB,` +
              ` ${c.worstRelative.toExponential(1)} relative`);
}

// ---------------------------------------------------------------------------
// The arrays against mcarray.

// S and abs Gamma of an array against mcarray's for the same array: each
// value within this of the largest |S| (or of 1). The two builds' matrices
// differ where their pair calls do (1e-6 relative at most), and their
// solves round differently; the arrays of the tests are well conditioned.
const ARRAY_TOLERANCE = 2e-6;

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

function nativeArray(text, ports) {
  const program = process.env.MC_MCARRAY;
  assert.ok(program && fs.existsSync(program), "the mcarray program (MC_MCARRAY)");
  const folder = tempFolder("web-mcarray");
  try {
    fs.writeFileSync(path.join(folder, "array.toml"), text);
    const r = childProcess.spawnSync(program, ["array.toml", "--quiet"],
                                     {cwd: folder, encoding: "utf8",
                                      env: Object.assign({}, process.env, {MC_CPU: "scalar"})});
    assert.strictEqual(r.status, 0, `${r.stderr} ${r.signal} ${r.error}`);
    return {touchstone: fs.readFileSync(path.join(folder, `array.s${ports}p`), "utf8"),
            scan: fs.readFileSync(path.join(folder, "scan.csv"), "utf8")};
  } finally {
    removeFolder(folder);
  }
}

// The two Touchstone texts line by line: the same comments but the line
// that names the writer, the same option line, every number within
// ARRAY_TOLERANCE of the largest |S|. Returns the count of data lines and of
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
  assert.ok(worst <= ARRAY_TOLERANCE, `${label}: S differs by ${worst} of the largest |S|`);
  return {data, same, worst};
}

// ---------------------------------------------------------------------------
// The worker in Node.

// The answers and lines of a job from the texts as typed, read as the page
// reads them.
function job(element, texts, lines) {
  const e = elements.ELEMENTS[element];
  const answers = {units: Number(texts.units)};
  for (const a of e.answers) {
    if (a.kind === "flag") answers[a.key] = Boolean(texts[a.key]);
    else if (texts[a.key] === undefined) answers[a.key] = 0;
    else answers[a.key] = elements.readAnswer(String(texts[a.key]), a.kind).value;
  }
  const real = (t) => elements.readAnswer(String(t), "real").value;
  return {
    element, answers,
    lines: lines.map((l, i) => Object.assign({key: "L" + i, sweep: i + 1, angle: real(l.angle),
                                              start: real(l.start), stop: real(l.stop),
                                              step: real(l.step), mode: l.mode},
                                             element === "vee" ? {} :
                                             {polarization: real(l.polarization),
                                              points: Number(l.points)})),
  };
}

// An array job from the texts as typed: the element's answers as the page
// reads them (and in metres, as the arrays take them), the patches' line
// {polarization, points}, the grid {nx, ny, dx, dy, wavelengths} (the
// spacings as typed, in wavelengths or in cm) and the scan {phi, drive,
// z0}.
function arrayJob(element, texts, line, grid, scan) {
  const {answers} = job(element, texts, []);
  const e = elements.ELEMENTS[element];
  const units = e.units.find((u) => u.code === Number(texts.units));
  const exact = {units: answers.units};
  for (const a of e.answers) {
    const t = texts[a.key];
    if (a.kind !== "real" || t === undefined) exact[a.key] = answers[a.key];
    else exact[a.key] = elements.readExact(String(t), a.unit === "length" ? units.metres : null).value;
  }
  const l = element === "vee" ? {} : {polarization: Number(line.polarization),
                                       points: Number(line.points)};
  const cm = {shift: -2};
  const spacing = (t) => elements.readExact(String(t), grid.wavelengths ? null : cm).value;
  return {type: "array", element, answers, exact, line: l, scan,
          grid: Object.assign({}, grid, {dx: spacing(grid.dx), dy: spacing(grid.dy)})};
}

// The worker of the static folder `dir`, started in a context of its own
// with what a browser's worker has that it uses, messages passed as a
// browser passes them: copied, and later. (It waits for its messages with
// timers here: a MessageChannel would keep Node running after the tests.)
function loadWorker(dir) {
  const file = path.join(dir, "worker.js");
  const context = {console, atob, setTimeout, performance, TextDecoder, TextEncoder,
                   importScripts() {}, location: {href: "blob:explorer"}};
  context.self = context;
  vm.createContext(context);
  vm.runInContext(fs.readFileSync(file, "utf8"), context, {filename: file});
  const waiting = new Map(); // id -> {messages, resolve}
  const scope = {
    postMessage(message) {
      const copy = structuredClone(message);
      setImmediate(() => {
        const w = waiting.get(copy.id);
        if (!w) return;
        w.messages.push(copy);
        const wanted = w.wanted.get(copy.type);
        if (wanted) {
          w.wanted.delete(copy.type);
          wanted();
        }
        if (["done", "problems", "stopped", "failed", "csv", "touchstone"].includes(copy.type)) {
          waiting.delete(copy.id);
          w.resolve(w.messages);
        }
      });
    },
  };
  context.explorerWorker(scope);
  let nextId = 1;
  return {
    // Sends a job; done resolves with its messages, the last one ending
    // it; first(type) resolves when the first message of that type comes.
    send(message) {
      const id = message.id || nextId++;
      const m = Object.assign({}, message, {id});
      const entry = {messages: [], wanted: new Map()};
      const done = new Promise((resolve) => (entry.resolve = resolve));
      waiting.set(id, entry);
      const first = (type) => new Promise((resolve) => entry.wanted.set(type, resolve));
      setImmediate(() => scope.onmessage({data: structuredClone(m)}));
      return {id, done, first};
    },
    cancel(id) {
      setImmediate(() => scope.onmessage({data: {type: "cancel", id}}));
    },
  };
}

module.exports = {SOURCE, elements, COUPLING_DB, RELATIVE, skipUnless, tempFolder, removeFolder,
                  parameterFile, nativeCsv, nativeRefusal, parseCsv, compareCsv, report, job,
                  arrayJob, ARRAY_TOLERANCE, mcarrayFile, nativeArray, compareTouchstone,
                  loadWorker};
