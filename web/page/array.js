// The array tab: a grid of the element of the pair tab (its answers are
// shared), scanned as mcarray's [scan] table scans it. The worker forms the
// array and its matrix once and scans it in the plane phi for theta from 0
// to 89 degrees; the chart shows abs Gamma of the centre, an edge and a
// corner element, and the aperture each element by its abs Gamma at the
// slider's theta, which only picks a direction of that sweep. Uses the
// page's state and helpers (explorer.js).
"use strict";

// The traces of the picked elements, in mcarray's order.
const PICKS = [
  {label: "Centre", color: "#1f4fb4"},
  {label: "Edge", color: "#c0392b"},
  {label: "Corner", color: "#1e8449"},
];

// The classes of abs Gamma in the aperture picture, from white to dark.
const GAMMA_CLASSES = [
  {upTo: 0.1, color: "#f7fbff"},
  {upTo: 0.2, color: "#c6dbef"},
  {upTo: 0.3, color: "#6baed6"},
  {upTo: 0.5, color: "#2171b5"},
  {upTo: Infinity, color: "#08306b"},
];

function arrayEntries() {
  const en = entries();
  if (!en.array) {
    const d = ARRAY_DEFAULTS[page.element];
    en.array = {nx: String(d.nx), ny: String(d.ny), dx: String(d.dx), dy: String(d.dy),
                wavelengths: true, phi: String(d.phi), theta: String(d.theta),
                drive: "generators", z0: "conjugate"};
  }
  return en.array;
}

// ---------------------------------------------------------------------------
// The form.

function buildArrayForm() {
  const ae = arrayEntries();
  const grid = $("grid");
  grid.querySelectorAll(".answer, .hint, .problem").forEach((n) => n.remove());
  for (const key of ["nx", "ny", "dx", "dy"]) {
    const unit = key.startsWith("d") ? (ae.wavelengths ? "λ" : "cm") : "";
    answerRow(grid, key, ARRAY_ANSWERS[key], ae[key], unit, (text) => {
      ae[key] = text;
      showSpacings();
      compute();
    });
  }
  selectRow(grid, "spacingUnit", "Spacings in", [[2, "wavelengths"], [1, "cm"]],
            ae.wavelengths ? 2 : 1, changeSpacingUnit);
  hintRow(grid, "spacings-other", "");

  const scan = $("scan");
  scan.querySelectorAll(".answer, .hint, .problem").forEach((n) => n.remove());
  answerRow(scan, "theta", ARRAY_ANSWERS.theta, ae.theta, "°", (text) => {
    ae.theta = text;
    drawArray();
  });
  answerRow(scan, "phi", ARRAY_ANSWERS.phi, ae.phi, "°", (text) => {
    ae.phi = text;
    compute();
  });
  selectRow(scan, "drive", "Drive", [[1, "generators"], [2, "imposed"]],
            ae.drive === "generators" ? 1 : 2, (v) => {
              ae.drive = v === 1 ? "generators" : "imposed";
              showDriveHint();
              compute();
            });
  hintRow(scan, "drive-hint", "");
  const z0 = answerRow(scan, "z0", {label: ARRAY_ANSWERS.z0.label, kind: "text"}, ae.z0, "Ω",
                       (text) => {
                         ae.z0 = text;
                         compute();
                       });
  z0.querySelector("input").inputMode = "text";
  hintRow(scan, "z0-hint", ARRAY_ANSWERS.z0.hint);
  showDriveHint();
  showSpacings();
  showLineParts();
}

// In the array tab the radial lines' fieldset holds only the patches'
// polarization and points: none for dipoles.
function showLineParts() {
  $("lines").hidden = page.tab === "array" && page.element === "vee";
  $("lines").querySelector("legend").textContent =
      page.tab === "array" ? "Polarization and points" : "Radial lines";
}

// A line of help under the fields.
function hintRow(parent, id, text) {
  const hint = document.createElement("div");
  hint.className = "hint";
  hint.id = id;
  hint.textContent = text;
  parent.append(hint);
}

// When each drive applies, in the words of the array page.
function showDriveHint() {
  const imposed = arrayEntries().drive === "imposed";
  const what = page.element === "vee" ? "currents" : "voltages";
  $("drive-hint").textContent = imposed
    ? `The port ${what} are imposed: ideal sources, as the infinite array's element sees them.`
    : "Generators of internal impedance Z0 send in the waves: amplifiers through matched lines.";
}

function changeSpacingUnit(code) {
  const ae = arrayEntries();
  const lambda = wavelengthCm();
  const toWavelengths = code === 2;
  if (toWavelengths !== ae.wavelengths && lambda) {
    for (const key of ["dx", "dy"]) {
      const read = readAnswer(ae[key], "real");
      if (read.value === undefined) continue;
      ae[key] = shortText(toWavelengths ? read.value / lambda : read.value * lambda);
    }
  }
  ae.wavelengths = toWavelengths;
  buildArrayForm();
  compute();
}

// The wavelength of the element's frequency (cm), or null.
function wavelengthCm() {
  const f = readAnswer(entries().answers.frequency, "real").value;
  return f > 0 ? 29.97925 / f : null;
}

// The spacings in the other unit, under the fields.
function showSpacings() {
  const ae = arrayEntries();
  const lambda = wavelengthCm();
  const dx = readAnswer(ae.dx, "real").value, dy = readAnswer(ae.dy, "real").value;
  const place = $("spacings-other");
  if (!place) return;
  if (!lambda || dx === undefined || dy === undefined) {
    place.textContent = "";
  } else if (ae.wavelengths) {
    place.textContent = `= ${shortText(dx * lambda)} cm × ${shortText(dy * lambda)} cm`;
  } else {
    place.textContent = `= ${shortText(dx / lambda)} λ × ${shortText(dy / lambda)} λ`;
  }
}

// The tab shown: the pair's sweeps or the array's scan.
function showTab(name) {
  if (name === page.tab) return;
  if (page.tab === "array") abandonArray();
  else abandon();
  page.tab = name;
  document.body.classList.toggle("array-tab", name === "array");
  $("tab-pair").setAttribute("aria-selected", String(name === "pair"));
  $("tab-array").setAttribute("aria-selected", String(name === "array"));
  document.querySelectorAll(".array-only").forEach((n) => (n.hidden = name !== "array"));
  document.querySelectorAll(".pair-only").forEach((n) => (n.hidden = name !== "pair"));
  showLineParts();
  showSpacings();
  compute();
}

// ---------------------------------------------------------------------------
// The job.

// The grid and the scan as the worker takes them: {grid, scan, problems}.
function readArray(problems) {
  const ae = arrayEntries();
  const take = (key, kind) => {
    const read = readAnswer(ae[key], kind);
    if (read.problem !== undefined && !(key in problems)) {
      problems[key] = invalid(ARRAY_ANSWERS[key].what, read.problem);
    }
    return read.value;
  };
  const cm = {shift: -2};
  const spacing = (key) => {
    take(key, "real");
    return readExact(ae[key], ae.wavelengths ? null : cm).value;
  };
  const grid = {nx: take("nx", "whole"), ny: take("ny", "whole"), dx: spacing("dx"),
                dy: spacing("dy"), wavelengths: ae.wavelengths};
  take("theta", "whole");
  const phi = readExact(ae.phi).value;
  take("phi", "real");
  let z0 = "conjugate";
  if (ae.z0.trim() !== "conjugate") {
    const read = readExact(ae.z0);
    if (read.problem !== undefined) {
      problems.z0 = invalid("reference", read.problem.replace("is not a number",
                                                              "is not a reference") +
                            " (\"conjugate\", or a resistance in ohm, greater than 0)");
    }
    z0 = read.value;
  }
  return {grid, scan: {phi, drive: ae.drive, z0}};
}

function computeArray() {
  const t0 = performance.now();
  const element = readElement();
  const problems = element.problems;
  const {grid, scan} = readArray(problems);
  if (Object.keys(problems).length > 0) {
    abandonArray();
    showProblems(problems, "array-status-text");
    $("array-status-text").textContent = "Not computed: a value is marked.";
    return;
  }
  const id = page.nextId++;
  const line = element.line;
  if (line.polarization !== undefined) line.polarization = element.polarization;
  const request = {type: "array", id, element: page.element, answers: element.answers,
                   exact: element.exact, line, grid, scan};
  page.arrayJob = {id, t0, element: page.element, grid, scan, request};
  $("download-touchstone").disabled = true;
  page.worker.postMessage(request);
  setTimeout(() => {
    if (page.arrayJob && page.arrayJob.id === id) {
      $("array-progress").hidden = false;
      $("array-cancel").hidden = false;
    }
  }, 150);
}

function finishArray() {
  page.arrayJob = null;
  $("array-progress").hidden = true;
  $("array-cancel").hidden = true;
}

// The last scan computed in full stays on the page.
function abandonArray() {
  if (page.arrayJob) page.worker.postMessage({type: "cancel", id: page.arrayJob.id});
  finishArray();
  drawArray();
}

function receiveArray(m) {
  if (m.type === "touchstone") {
    if (page.touchstoneWaiting) page.touchstoneWaiting(m.text);
    return;
  }
  const job = page.arrayJob;
  const status = $("array-status-text");
  switch (m.type) {
    case "problems":
      abandonArray();
      showProblems(m.problems, "array-status-text");
      if (!Object.keys(m.problems).some((f) => $("p-" + f))) break;
      status.textContent = "Not computed: a value is marked.";
      break;
    case "setting-up":
      status.textContent = "Forming the array…";
      break;
    case "array-matrix":
      showProblems({}, "array-status-text");
      status.textContent = `Computing the matrix: ${m.pieces} pieces…`;
      $("array-progress").max = Math.max(1, m.pieces);
      $("array-progress").value = 0;
      break;
    case "array-progress":
      $("array-progress").value = m.done;
      status.textContent = `Computing the matrix… ${m.done} of ${m.total} pieces`;
      break;
    case "array-layout":
      job.layout = {x: m.x, y: m.y, picks: m.picks, array: m.array};
      status.textContent = "Scanning…";
      break;
    case "scan":
      showProblems({}, "array-status-text");
      job.result = {theta: m.theta, abs: m.abs, efficiency: m.efficiency, elements: m.elements};
      break;
    case "done":
      page.scan = {element: job.element, grid: job.grid, scan: job.scan, layout: job.layout,
                   result: job.result, request: job.request, ms: performance.now() - job.t0};
      page.scanCompleted = (page.scanCompleted || 0) + 1;
      status.textContent = `${job.result.elements} elements, 90 directions in ` +
                           `${Math.round(page.scan.ms)} ms`;
      $("download-touchstone").disabled = false;
      finishArray();
      drawArray();
      break;
    case "stopped":
      abandonArray();
      status.textContent = "Cancelled.";
      break;
    case "failed":
      abandonArray();
      page.worker.terminate();
      startWorker();
      status.textContent = "The models stopped: " + m.message;
      break;
  }
}

function cancelArray() {
  cancelJob(() => page.arrayJob, abandonArray, "array-status-text");
}

// ---------------------------------------------------------------------------
// Drawing.

// The slider's direction: its index in the sweep (theta by 1 degree from 0).
function thetaIndex() {
  const t = readAnswer(arrayEntries().theta, "whole").value;
  return t === undefined ? null : Math.min(89, Math.max(0, t));
}

function drawArray() {
  const s = page.scan;
  const traces = [];
  if (s) {
    const N = s.result.elements;
    s.layout.picks.forEach((m, k) => {
      const pick = N <= 1 || s.grid.nx === 1 || s.grid.ny === 1
        ? [PICKS[0], {label: "End", color: PICKS[2].color}][k] : PICKS[k];
      const points = Array.from(s.result.theta, (theta, d) => ({x: theta, y: s.result.abs[d * N + m],
                                                                 d, m}));
      traces.push({key: pick.label.toLowerCase(), label: `${pick.label}, element ${m + 1}`,
                   color: pick.color, points});
    });
  }
  const index = thetaIndex();
  page.scanChart.set({traces, xLabel: "Scan angle θ (degrees)", yLabel: "|Γ| (active, ratio)",
                      xRange: [0, 89], describe: describeScan,
                      marker: index === null ? undefined : index});
  drawAperture(index);
  showScanNotes(index);
}

function describeScan(trace, p) {
  const s = page.scan;
  const x = s.layout.x[p.m] * 100, y = s.layout.y[p.m] * 100;
  const g = p.y;
  const vswr = g < 1 ? ((1 + g) / (1 - g)).toFixed(3) : "∞";
  const db = (20 * Math.log10(g)).toFixed(2).replace("-", "\u2212");
  return `${trace.label} at (${shortText(x)}, ${shortText(y)}) cm, θ = ${p.x}°: ` +
         `|Γ| = ${g.toFixed(4)} (${db} dB), VSWR ${vswr}`;
}

function showScanNotes(index) {
  const s = page.scan;
  if (!s || index === null) {
    $("array-notes").textContent = "";
    return;
  }
  const drive = s.scan.drive === "imposed"
    ? (s.element === "vee" ? "imposed currents" : "imposed voltages") : "generators";
  const reference = s.scan.z0 === "conjugate" ? "conjugate reference" : `${s.scan.z0} Ω`;
  const e = s.result.efficiency[index];
  $("array-notes").textContent = `${s.grid.nx} × ${s.grid.ny} elements, ${drive}, ${reference};` +
                                 ` at θ = ${index}°, φ = ${shortText(s.scan.phi)}°: mismatch` +
                                 ` efficiency ${(100 * e).toFixed(2)} %`;
}

function gammaClass(g) {
  return GAMMA_CLASSES.findIndex((c) => g < c.upTo);
}

// The aperture: the elements at their positions (cm), each by the class of
// its abs Gamma at the slider's direction, the picked ones outlined, and a
// legend of the classes.
function drawAperture(index) {
  const svg = $("aperture");
  const W = 760, H = 420;
  svg.setAttribute("viewBox", `0 0 ${W} ${H}`);
  while (svg.firstChild) svg.removeChild(svg.firstChild);
  svgElement("rect", {x: 0, y: 0, width: W, height: H, fill: "#ffffff"}, svg);
  const s = page.scan;
  if (!s || index === null) return;
  const N = s.result.elements;
  const xs = Array.from(s.layout.x, (v) => v * 100), ys = Array.from(s.layout.y, (v) => v * 100);
  const area = {x: 70, y: 40, w: 500, h: H - 100};
  const cell = Math.max(s.grid.nx > 1 ? (xs[1] - xs[0]) : 0, s.grid.ny > 1 ? ys[s.grid.nx] : 0, 1);
  const span = Math.max(Math.max(...xs) - Math.min(...xs), Math.max(...ys) - Math.min(...ys)) + cell;
  const scale = Math.min(area.w, area.h) / span;
  const cx = (Math.max(...xs) + Math.min(...xs)) / 2, cy = (Math.max(...ys) + Math.min(...ys)) / 2;
  const px = (x) => area.x + area.w / 2 + (x - cx) * scale;
  const py = (y) => area.y + area.h / 2 - (y - cy) * scale;
  const frame = {x: px(cx - span / 2), y: py(cy + span / 2), w: span * scale, h: span * scale};
  svgElement("rect", Object.assign({class: "frame"}, {x: frame.x, y: frame.y, width: frame.w,
                                                       height: frame.h}), svg);
  const title = svgElement("text", {class: "axis-title", x: W / 2, y: 24, "text-anchor": "middle"},
                           svg);
  title.textContent = `|Γ| at θ = ${index}°, φ = ${shortText(s.scan.phi)}°`;
  const xTitle = svgElement("text", {class: "axis-title", id: "aperture-x-title",
                                     x: frame.x + frame.w / 2, y: H - 16, "text-anchor": "middle"},
                            svg);
  xTitle.textContent = "x (cm)";
  const yTitle = svgElement("text", {class: "axis-title", id: "aperture-y-title",
                                     "text-anchor": "middle",
                                     transform: `translate(24 ${frame.y + frame.h / 2}) rotate(-90)`},
                            svg);
  yTitle.textContent = "y (cm)";
  for (const [v, at] of [[cx - span / 2, "start"], [cx + span / 2, "end"]]) {
    const t = svgElement("text", {x: px(v), y: frame.y + frame.h + 20, "text-anchor": at}, svg);
    t.textContent = shortText(v);
  }
  for (const v of [cy - span / 2, cy + span / 2]) {
    const t = svgElement("text", {x: frame.x - 6, y: py(v) + 5, "text-anchor": "end"}, svg);
    t.textContent = shortText(v);
  }
  const r = Math.max(2, Math.min(18, cell * scale * 0.38));
  const picked = new Set(s.layout.picks);
  for (let m = 0; m < N; ++m) {
    const g = s.result.abs[index * N + m];
    svgElement("circle", {class: "element" + (picked.has(m) ? " pick" : ""), cx: px(xs[m]),
                          cy: py(ys[m]), r, fill: GAMMA_CLASSES[gammaClass(g)].color,
                          "data-element": m, "data-gamma": g}, svg);
  }
  drawApertureLegend(svg, area.x + area.w + 40, area.y);
}

function drawApertureLegend(svg, x, y) {
  const legend = svgElement("g", {class: "legend", id: "aperture-legend"}, svg);
  const head = svgElement("text", {x, y: y + 12}, legend);
  head.textContent = "|Γ|";
  let from = 0;
  GAMMA_CLASSES.forEach((c, i) => {
    const top = y + 24 + 28 * i;
    svgElement("rect", {class: "element", x, y: top, width: 22, height: 18, fill: c.color},
               legend);
    const t = svgElement("text", {x: x + 30, y: top + 14}, legend);
    t.textContent = Number.isFinite(c.upTo) ? `${from} to ${c.upTo}` : `${from} and more`;
    from = c.upTo;
  });
}

// ---------------------------------------------------------------------------
// The Touchstone file of the scan shown.

function downloadTouchstone() {
  const s = page.scan;
  if (!s) return;
  const z0 = s.scan.z0 === "conjugate" ? 50 : s.scan.z0;
  page.touchstoneWaiting = (text) => {
    page.touchstoneWaiting = null;
    saveText(text, "text/plain",
             `${ELEMENTS[s.element].program}-${s.grid.nx}x${s.grid.ny}.s${s.result.elements}p`);
  };
  // The array of the scan shown, which the worker forms again if it has
  // another by now.
  page.worker.postMessage({type: "touchstone", id: page.nextId++, array: s.request, z0});
}

// For scripts and tests: the last scan and whether one is running.
function arrayState() {
  const s = page.scan;
  return {
    busy: page.arrayJob !== null,
    completed: page.scanCompleted || 0,
    scan: s ? {grid: s.grid, scan: s.scan, picks: s.layout.picks, array: s.layout.array,
               theta: Array.from(s.result.theta),
               abs: Array.from(s.result.abs), elements: s.result.elements, ms: s.ms} : null,
  };
}
