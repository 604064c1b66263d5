// The four elements of the explorer and what each program asks of them:
// the answers in dialogue order with their units, the units tables of the
// dialogues, the radial line's questions, and as defaults the answers of
// the shipped example parameter files. Also the dialogues' rule for reading
// an answer, and its words for one that is not a number.
"use strict";

// A length answer is in the element's units; the slider ranges are in the
// model's unit (metres for the dipoles, centimetres for the patches).
// `metres` turns an answer into metres for the arrays: a power of ten by
// its decimal text (shift), inches and feet by their factor (times).
const VEE_UNITS = [
  {code: 1, label: "in.", name: "in", factor: 0.0254, metres: {times: 0.0254}},
  {code: 2, label: "ft.", name: "ft", factor: 0.3048, metres: {times: 0.3048}},
  {code: 3, label: "cm", name: "cm", factor: 0.01, metres: {shift: -2}},
  {code: 4, label: "m", name: "m", factor: 1, metres: {shift: 0}},
];
const PATCH_UNITS = [
  {code: 1, label: "in.", name: "in", factor: 2.54, metres: {times: 0.0254}},
  {code: 2, label: "cm", name: "cm", factor: 1, metres: {shift: -2}},
  {code: 3, label: "mm", name: "mm", factor: 0.1, metres: {shift: -3}},
  {code: 4, label: "m", name: "m", factor: 100, metres: {shift: 0}},
];

// Each answer: its key in the engine's answers, its label, its unit
// ("length": the element's units), "real" or "whole", the default, the
// slider's range, and `what`, the name the programs' messages give it.
// Answers of one `group` are one answer of the dialogue (the two heights).
const ELEMENTS = {
  vee: {
    name: "Vee dipoles",
    program: "mcvee",
    units: VEE_UNITS,
    defaultUnits: 4,
    answers: [
      {key: "length", label: "Resonant length", unit: "length", kind: "real", value: 0.5,
       range: [0.05, 2], what: "resonant length"},
      {key: "diameter", label: "Wire diameter", unit: "length", kind: "real", value: 0.01,
       range: [0.0005, 0.05], what: "element diameter"},
      {key: "tilt", label: "Tilt of the arms", unit: "°", kind: "real", value: 0,
       range: [0, 85], what: "element tilt"},
      {key: "frequency", label: "Frequency", unit: "GHz", kind: "real", value: 0.2997925,
       range: [0.05, 1.5], what: "frequency"},
      {key: "selfPoints", label: "Points per arm, self", unit: "", kind: "whole", value: 250,
       range: [10, 1000], what: "number of points"},
      {key: "mutualPoints", label: "Points per arm, mutual", unit: "", kind: "whole", value: 50,
       range: [2, 500], what: "number of points"},
      {key: "ground", label: "Over a ground plane", kind: "flag", value: false,
       what: "ground answer"},
      {key: "height1", label: "Height of dipole 1", unit: "length", kind: "real", value: 0.5,
       range: [0.05, 3], what: "heights", group: "heights", showWith: "ground"},
      {key: "height2", label: "Height of dipole 2", unit: "length", kind: "real", value: 0.5,
       range: [0.05, 3], what: "heights", group: "heights", showWith: "ground"},
    ],
    // The radial line: mcvee asks no polarization and no points per line.
    line: {polarization: null, points: null},
    sweep: {start: 0.25, stop: 3, step: 0.25, mode: 2},
    radialAngle: 45,
  },
  rect: {
    name: "Rectangular patches",
    program: "mcrect",
    units: PATCH_UNITS,
    defaultUnits: 2,
    answers: [
      {key: "size1", label: "Effective length", unit: "length", kind: "real", value: 3.06,
       range: [0.5, 12], what: "patch effective length"},
      {key: "size2", label: "Non-resonant width", unit: "length", kind: "real", value: 4.0,
       range: [0.5, 12], what: "non-resonant width"},
      {key: "frequency", label: "Frequency", unit: "GHz", kind: "real", value: 4.8,
       range: [1, 12], what: "frequency"},
    ],
    line: {polarization: 0, points: 41},
    sweep: {start: 0.6, stop: 3, step: 0.1, mode: 2},
    radialAngle: 45,
  },
  square: {
    name: "Square patches",
    program: "mcsqr",
    units: PATCH_UNITS,
    defaultUnits: 3,
    answers: [
      {key: "size1", label: "Resonant length", unit: "length", kind: "real", value: 40.0,
       range: [1, 12], what: "patch resonant length"},
      {key: "frequency", label: "Frequency", unit: "GHz", kind: "real", value: 2.45,
       range: [0.5, 8], what: "frequency"},
    ],
    line: {polarization: 0, points: 21},
    sweep: {start: 0.5, stop: 2, step: 0.1, mode: 2},
    radialAngle: 45,
  },
  disc: {
    name: "Circular patches",
    program: "mccirc",
    units: PATCH_UNITS,
    defaultUnits: 2,
    answers: [
      {key: "size1", label: "Effective radius", unit: "length", kind: "real", value: 2.42,
       range: [0.3, 6], what: "patch effective radius"},
      {key: "frequency", label: "Frequency", unit: "GHz", kind: "real", value: 2.45,
       range: [0.5, 8], what: "frequency"},
    ],
    line: {polarization: 0, points: 31},
    sweep: {start: 6, stop: 24, step: 1, mode: 1},
    radialAngle: 45,
  },
};

// The array page's grid and scan of each element: the shipped mcarray
// examples where there is one (the 4 x 4 rectangles at 0.75 wavelength,
// the dipoles side by side at half a wavelength scanned across their
// wires), otherwise half-wavelength cells. Theta picks the aperture's
// direction.
const ARRAY_DEFAULTS = {
  vee: {nx: 1, ny: 21, dx: 0.5, dy: 0.5, phi: 90, theta: 60},
  rect: {nx: 4, ny: 4, dx: 0.75, dy: 0.75, phi: 0, theta: 30},
  square: {nx: 8, ny: 8, dx: 0.5, dy: 0.5, phi: 0, theta: 30},
  disc: {nx: 8, ny: 8, dx: 0.5, dy: 0.5, phi: 0, theta: 30},
};

// The grid's and the scan's questions on the array page.
const ARRAY_ANSWERS = {
  nx: {label: "Elements along x", kind: "whole", range: [1, 32], what: "grid size"},
  ny: {label: "Elements along y", kind: "whole", range: [1, 32], what: "grid size"},
  dx: {label: "Spacing along x", kind: "real", range: [0.1, 2], what: "spacing"},
  dy: {label: "Spacing along y", kind: "real", range: [0.1, 2], what: "spacing"},
  phi: {label: "Plane of the scan φ", kind: "real", range: [0, 180], what: "plane of the scan"},
  theta: {label: "Scan angle θ", kind: "whole", range: [0, 89], what: "scan angle"},
  z0: {label: "Reference Z0", what: "reference",
       hint: "\"conjugate\": each port the conjugate of its element's self impedance; or ohm"},
};

// The radial line's answers, for every element that asks them.
const LINE_ANSWERS = {
  angle: {label: "Angle of the line", unit: "°", kind: "real", range: [0, 180],
          what: "angle of the radial line"},
  polarization: {label: "Polarization", unit: "", kind: "real", range: [-1, 1],
                 what: "polarization", hint: "0 linear, −1 RHC, +1 LHC"},
  points: {label: "Points in integrals", unit: "", kind: "whole", range: [2, 101],
           what: "points in integrals"},
  separations: {what: "center separations"},
};

// The planes every element shows, and the chosen line; each is one sweep
// of the CSV file, numbered in this order.
const LINES = [
  {key: "E", label: "E plane", angle: 0, color: "#1f4fb4"},
  {key: "H", label: "H plane", angle: 90, color: "#c0392b"},
  {key: "R", label: "Radial line", angle: null, color: "#1e8449"},
];

const FLOAT_MAX = 3.4028234663852886e38;

// Text from the user as the programs' reports quote it: in double quotes,
// each byte that is not printable as \xHH, cut to 40 bytes.
function quoteAnswer(text) {
  const bytes = new TextEncoder().encode(text);
  const printable = (part) => {
    let out = "";
    for (const b of part) {
      if (b === 0x5c) out += "\\\\";
      else if (b >= 0x20 && b < 0x7f) out += String.fromCharCode(b);
      else out += "\\x" + b.toString(16).toUpperCase().padStart(2, "0");
    }
    return out;
  };
  if (bytes.length <= 40) return "\"" + printable(bytes) + "\"";
  return "\"" + printable(bytes.subarray(0, 40)) + "...\" (" + bytes.length + " characters)";
}

// An answer read as the dialogues read it: the first item of the text
// (items are separated by blanks, tabs or commas), a real as users write
// it (1.5, .5, 5., 1e-3, 1.0D0, +2) or a whole number. Gives {value}, the
// value in single precision, or {problem} in the programs' words.
function readAnswer(text, kind) {
  const item = text.split(/[ \t,\r]+/).find((s) => s.length > 0) || "";
  if (kind === "whole") {
    if (/^(\+[0-9]+|-?[0-9]+)$/.test(item)) {
      const v = Number(item);
      if (v >= -2147483648 && v <= 2147483647) return {value: v};
    }
    return {problem: quoteAnswer(item) + " is not a whole number"};
  }
  if (/^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eEdD][+-]?[0-9]+)?$/.test(item)) {
    const v = Number(item.replace(/[dD]/, "e"));
    if (Number.isFinite(v) && Math.abs(v) <= FLOAT_MAX) return {value: Math.fround(v)};
  }
  return {problem: quoteAnswer(item) + " is not a number"};
}

// A real answer as the arrays take it, in double precision: {value}, or
// {problem} as readAnswer words it. With `metres` (a unit's), the value
// in metres: 3.06 in centimetres is the number 3.06e-2, as an mcarray file
// that says 0.0306 gives it.
function readExact(text, metres) {
  const read = readAnswer(text, "real");
  if (read.problem !== undefined) return read;
  const item = text.split(/[ \t,\r]+/).find((s) => s.length > 0).replace(/[dD]/, "e");
  if (!metres) return {value: Number(item)};
  if (metres.times !== undefined) return {value: Number(item) * metres.times};
  const [mantissa, exponent] = item.split(/[eE]/);
  return {value: Number(mantissa + "e" + (Number(exponent || 0) + metres.shift))};
}

// The message of a problem with an answer, as the programs word it.
function invalid(what, problem) {
  return "Invalid " + what + ": " + problem;
}

if (typeof module === "object" && module.exports) {
  module.exports = {ELEMENTS, LINE_ANSWERS, LINES, VEE_UNITS, PATCH_UNITS, readAnswer, readExact,
                    quoteAnswer, invalid, ARRAY_DEFAULTS};
}
