// The explorer's engine and worker in Node, held to the native programs:
// whole sweeps of the four elements against the programs' CSV files, the
// refusals against the programs' own words at the keyboard, the defaults
// against the shipped examples, and a job replaced or cancelled midway.
//
// node web/tests/node_test.js, with MC_WEB_DIR the explorer's folder and
// MC_MCVEE, MC_MCRECT, MC_MCSQR, MC_MCCIRC the programs (CTest sets them).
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

// A pair job's messages, ending with "done".
async function run(element, texts, lines) {
  const j = h.job(element, texts, lines);
  const messages = await worker.send(Object.assign({type: "pair"}, j)).done;
  const last = messages[messages.length - 1];
  assert.strictEqual(last.type, "done", JSON.stringify(last));
  return {j, messages};
}

async function csvOfLastJob() {
  const [m] = await worker.send({type: "csv"}).done;
  return m.text;
}

const VEE = {length: "0.5", units: 4, diameter: "0.01", tilt: "0", frequency: "0.2997925",
             selfPoints: "250", mutualPoints: "50", ground: false};
const RECT = {units: 2, size1: "3.06", size2: "4.0", frequency: "4.8"};
const SQUARE = {units: 3, size1: "40.0", frequency: "2.45"};
const DISC = {units: 2, size1: "2.42", frequency: "2.45"};

const planes = (sweep, extra = {}, angles = [0, 90, 45]) =>
  angles.map((angle) => Object.assign({angle}, sweep, extra));

const SWEEPS = [
  ["mcvee, the example in free space", "vee", VEE,
   planes({start: "0.25", stop: "3", step: "0.05", mode: 2})],
  ["mcvee over ground, tilted, in cm", "vee",
   {length: "50", units: 3, diameter: "1", tilt: "30", frequency: "0.2997925", selfPoints: "100",
    mutualPoints: "20", ground: true, height1: "40", height2: "45"},
   planes({start: "20", stop: "300", step: "10", mode: 1}, {}, [0, 90, 30])],
  ["mcrect, the example", "rect", RECT,
   planes({start: "0.6", stop: "3", step: "0.05", mode: 2}, {polarization: "0", points: "41"})],
  ["mcrect in mm, right-hand circular", "rect", {units: 3, size1: "30.6", size2: "40", frequency: "4.8"},
   planes({start: "30", stop: "150", step: "5", mode: 1}, {polarization: "-1", points: "21"})],
  ["mcsqr, the example and left-hand circular", "square", SQUARE,
   [...planes({start: "0.5", stop: "2", step: "0.05", mode: 2}, {polarization: "0", points: "21"},
              [0, 90]),
    {angle: 45, start: "0.5", stop: "2", step: "0.05", mode: 2, polarization: "1", points: "21"}]],
  ["mccirc, the example", "disc", DISC,
   planes({start: "6", stop: "24", step: "0.5", mode: 1}, {polarization: "0", points: "31"})],
  ["mccirc, right-hand circular in wavelengths", "disc", DISC,
   planes({start: "0.4", stop: "2", step: "0.05", mode: 2}, {polarization: "-1", points: "31"},
          [0, 45])],
];

test("whole sweeps agree with the native programs' CSV files", async () => {
  let rows = 0, identical = 0;
  for (const [label, element, texts, lines] of SWEEPS) {
    const {messages} = await run(element, texts, lines);
    // Each line grows in pieces; every row arrives once.
    const got = messages.filter((m) => m.type === "rows").reduce((n, m) => n + m.rows.separation.length, 0);
    const setup = messages.find((m) => m.type === "setup");
    assert.strictEqual(got, Object.values(setup.counts).reduce((a, b) => a + b, 0), label);
    const c = h.compareCsv(await csvOfLastJob(), h.nativeCsv(element, texts, lines), label);
    h.report(label, c);
    rows += c.rows;
    identical += c.identical;
  }
  console.log(`all: ${identical} of ${rows} rows bit-identical`);
});

// Each refusal: the element, the answers with the bad one, the field
// marked, and what the program is typed at the keyboard up to the bad
// answer.
const REFUSALS = [
  ["vee", Object.assign({}, VEE, {frequency: "0"}), null, "frequency",
   ["0.5", "4", "0.01", "0", "0"]],
  ["vee", Object.assign({}, VEE, {tilt: "95"}), null, "tilt", ["0.5", "4", "0.01", "95"]],
  ["vee", Object.assign({}, VEE, {selfPoints: "0"}), null, "selfPoints",
   ["0.5", "4", "0.01", "0", "0.3", "0"]],
  ["vee", Object.assign({}, VEE, {mutualPoints: "30000"}), null, "mutualPoints",
   ["0.5", "4", "0.01", "0", "0.3", "250", "30000"]],
  ["vee", Object.assign({}, VEE, {tilt: "30", ground: true, height1: "0.1", height2: "0.5"}), null,
   "heights", ["0.5", "4", "0.01", "30", "0.3", "250", "50", "y", "0.1 0.5"]],
  ["vee", Object.assign({}, VEE, {length: "1", frequency: "0.2997925"}), null, "frequency",
   ["1", "4", "0.01", "0", "0.2997925"]],
  ["vee", VEE, {angle: "90", start: "0", stop: "2000", step: "1"}, "separations",
   ["0.5", "4", "0.01", "0", "0.2997925", "20", "20", "n", "90", "0 2000 1"]],
  ["rect", Object.assign({}, RECT, {size2: "-1"}), null, "size2", ["2", "3.06", "-1"]],
  ["rect", Object.assign({}, RECT, {frequency: "300"}), null, "frequency",
   ["2", "3.06", "4.0", "300"]],
  ["square", Object.assign({}, SQUARE, {frequency: "300"}), null, "frequency",
   ["3", "40.0", "300"]],
  ["disc", DISC, {points: "1"}, "points", ["2", "2.42", "2.45", "0", "0", "1"]],
  ["disc", Object.assign({}, DISC, {size1: "0"}), null, "size1", ["2", "0"]],
];

test("a refused value is marked at its field in the program's words", async () => {
  for (const [element, texts, lineChange, field, typed] of REFUSALS) {
    const line = Object.assign({angle: "0", start: "1", stop: "2", step: "0.5", mode: 2,
                                polarization: "0", points: "21"}, lineChange || {});
    const j = h.job(element, texts, [line]);
    const [m] = await worker.send(Object.assign({type: "pair"}, j)).done;
    assert.strictEqual(m.type, "problems", `${element} ${field}: ${JSON.stringify(m)}`);
    assert.strictEqual(m.problems[field], h.nativeRefusal(element, typed),
                       `${element} ${field}: ${JSON.stringify(m.problems)}`);
  }
});

test("an answer that is not a number is refused in the program's words", () => {
  const cases = [
    // field text, kind, what, the program and what is typed up to it
    ["3GHz", "real", "frequency", "vee", ["0.5", "4", "0.01", "0", "3GHz"]],
    ["half", "real", "resonant length", "vee", ["half"]],
    ["1e", "real", "element diameter", "vee", ["0.5", "4", "1e"]],
    ["2.5", "whole", "points in integrals", "disc", ["2", "2.42", "2.45", "0", "0", "2.5"]],
    ["41 points,", "whole", "points in integrals", null, null],
    ["µm", "real", "patch effective radius", "disc", ["2", "µm"]],
    ["x".repeat(50), "real", "patch effective radius", "disc", ["2", "x".repeat(50)]],
  ];
  for (const [text, kind, what, element, typed] of cases) {
    const read = h.elements.readAnswer(text, kind);
    if (element === null) {
      // The dialogues read the first item of a line and skip the rest.
      assert.deepStrictEqual(read, {value: 41});
      continue;
    }
    assert.strictEqual(h.elements.invalid(what, read.problem), h.nativeRefusal(element, typed), text);
  }
  // What users write, and its single-precision value.
  for (const [text, value] of [["1.5", 1.5], [".5", 0.5], ["5.", 5], ["1e-3", Math.fround(1e-3)],
                               ["1.0D0", 1], ["+2", 2], ["0.3 GHz", Math.fround(0.3)]]) {
    assert.strictEqual(h.elements.readAnswer(text, "real").value, value, text);
  }
});

test("the page's defaults are the answers of the shipped examples", () => {
  const example = (name) =>
    fs.readFileSync(path.join(h.SOURCE, "examples", name + ".par"), "utf8").split("\n");
  const numbers = (line) => line.split(/[ ,]+/).filter((s) => s).map(Number);
  const {ELEMENTS} = h.elements;
  const value = (e, key) => e.answers.find((a) => a.key === key).value;

  const v = example("mcvee"), ve = ELEMENTS.vee;
  assert.deepStrictEqual(v.slice(0, 7).map(Number),
                         [value(ve, "length"), ve.defaultUnits, value(ve, "diameter"),
                          value(ve, "tilt"), value(ve, "frequency"), value(ve, "selfPoints"),
                          value(ve, "mutualPoints")]);
  assert.strictEqual(v[7], value(ve, "ground") ? "y" : "n");
  assert.deepStrictEqual([...numbers(v[9]), Number(v[10])],
                         [ve.sweep.start, ve.sweep.stop, ve.sweep.step, ve.sweep.mode]);

  for (const [name, element] of [["mcrect", "rect"], ["mcsqr", "square"], ["mccirc", "disc"]]) {
    const lines = example(name), e = ELEMENTS[element];
    const sizes = e.answers.filter((a) => a.key.startsWith("size")).map((a) => a.value);
    const n = sizes.length;
    assert.deepStrictEqual(lines.slice(0, n + 2).map(Number),
                           [e.defaultUnits, ...sizes, value(e, "frequency")], name);
    const at = n + 2; // the first radial line: angle, polarization, points, sweep, mode
    assert.deepStrictEqual([Number(lines[at + 1]), Number(lines[at + 2])],
                           [e.line.polarization, e.line.points], name);
    assert.deepStrictEqual([...numbers(lines[at + 3]), Number(lines[at + 4])],
                           [e.sweep.start, e.sweep.stop, e.sweep.step, e.sweep.mode], name);
  }
});

test("a newer job replaces the one in progress, and a cancelled job stops", async () => {
  const long = h.job("vee", VEE, [{angle: 90, start: "0.5", stop: "2.5", step: "0.01", mode: 2}]);
  const first = worker.send(Object.assign({type: "pair"}, long));
  // The newer job arrives once the first has drawn its first piece.
  await first.first("rows");
  const newer = h.job("vee", VEE, [{angle: 0, start: "1", stop: "2", step: "0.5", mode: 2}]);
  const second = worker.send(Object.assign({type: "pair"}, newer));
  const a = await first.done, b = await second.done;
  assert.strictEqual(a[a.length - 1].type, "stopped");
  const rows = a.filter((m) => m.type === "rows");
  assert.ok(rows.length >= 1 && rows.reduce((n, m) => n + m.rows.separation.length, 0) < 201,
            "the first job drew a part of its sweep");
  assert.strictEqual(b[b.length - 1].type, "done");
  assert.strictEqual(b.filter((m) => m.type === "rows").reduce((n, m) => n + m.rows.separation.length, 0), 3);

  const third = worker.send(Object.assign({type: "pair"}, long));
  await third.first("rows");
  worker.cancel(third.id);
  const c = await third.done;
  assert.strictEqual(c[c.length - 1].type, "stopped");
});
