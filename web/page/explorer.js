// The explorer page: the answers of the chosen element as fields and
// sliders, the jobs handed to the worker as the user changes them, and the
// curves drawn as the rows come back. A value the programs would refuse is
// marked at its field, in their words, and nothing is computed: the curves
// of the last usable values stay.
"use strict";

const page = {
  tab: "pair",
  element: "rect",
  // What the user typed, per element, kept when another is chosen.
  entries: {},
  worker: null,
  ready: false,
  nextId: 1,
  job: null, // the job in progress: {id, t0, element, lines, total, done}
  arrayJob: null, // the array tab's job in progress (array.js)
  scan: null, // the array tab's last scan computed in full
  curves: {}, // line key -> {line, count, points}, of the newest rows of each line
  stable: {}, // the curves of the last job computed in full
  lastDone: null, // the last complete job: {id, ms, lines: {key: ms}, separations}
  completed: 0,
  csvWaiting: null,
};

const $ = (id) => document.getElementById(id);

function defaultEntries(name) {
  const e = ELEMENTS[name];
  const entries = {units: e.defaultUnits, answers: {}, lines: {E: true, H: true, R: true},
                   angle: String(e.radialAngle), polarization: null, points: null,
                   sweep: {}, mode: e.sweep.mode};
  for (const a of e.answers) entries.answers[a.key] = a.kind === "flag" ? a.value : String(a.value);
  if (e.line.polarization !== null) entries.polarization = String(e.line.polarization);
  if (e.line.points !== null) entries.points = String(e.line.points);
  for (const k of ["start", "stop", "step"]) entries.sweep[k] = String(e.sweep[k]);
  return entries;
}

function entries() {
  if (!page.entries[page.element]) page.entries[page.element] = defaultEntries(page.element);
  return page.entries[page.element];
}

function unitOf(name, code) {
  return ELEMENTS[name].units.find((u) => u.code === code);
}

// A value for a field: four significant digits at most, no trailing zeros.
function shortText(v) {
  return String(Number(v.toPrecision(5)));
}

// ---------------------------------------------------------------------------
// The form.

// One answer: label, field, unit, slider and the place of its problem.
function answerRow(parent, id, question, text, unitLabel, onChange) {
  const row = document.createElement("div");
  row.className = "answer";
  row.dataset.field = id;
  const label = document.createElement("label");
  label.htmlFor = "f-" + id;
  label.textContent = question.label;
  const field = document.createElement("input");
  field.type = "text";
  field.inputMode = question.kind === "whole" ? "numeric" : "decimal";
  field.className = "number";
  field.id = "f-" + id;
  field.value = text;
  const unit = document.createElement("span");
  unit.className = "unit";
  unit.textContent = unitLabel;
  row.append(label, field, unit);
  let slider = null;
  if (question.range) {
    slider = document.createElement("input");
    slider.type = "range";
    slider.id = "s-" + id;
    slider.setAttribute("aria-label", question.label + " slider");
    const [lo, hi] = question.range;
    slider.min = lo;
    slider.max = hi;
    slider.step = question.kind === "whole" ? 1 : (hi - lo) / 500;
    const read = readAnswer(text, question.kind);
    if (read.value !== undefined) slider.value = read.value;
    row.append(slider);
    slider.addEventListener("input", () => {
      field.value = question.kind === "whole" ? slider.value : shortText(Number(slider.value));
      onChange(field.value);
    });
  }
  field.addEventListener("input", () => {
    const read = readAnswer(field.value, question.kind);
    if (slider && read.value !== undefined) slider.value = read.value;
    onChange(field.value);
  });
  const problem = document.createElement("div");
  problem.className = "problem";
  problem.id = "p-" + id;
  row.append(problem);
  parent.append(row);
  return row;
}

// A check box and what it is for; onChange gets whether it is checked.
function checkRow(id, checked, content, onChange) {
  const row = document.createElement("label");
  row.className = "line-choice";
  const box = document.createElement("input");
  box.type = "checkbox";
  box.id = id;
  box.checked = checked;
  box.addEventListener("change", () => onChange(box.checked));
  row.append(box, ...content);
  return row;
}

// A choice among [value, text] options, with the place of its problem;
// onChange gets the value chosen.
function selectRow(parent, id, labelText, options, selected, onChange) {
  const row = document.createElement("div");
  row.className = "answer";
  row.dataset.field = id;
  const label = document.createElement("label");
  label.htmlFor = "f-" + id;
  label.textContent = labelText;
  const select = document.createElement("select");
  select.id = "f-" + id;
  for (const [value, text] of options) {
    const o = document.createElement("option");
    o.value = value;
    o.textContent = text;
    o.selected = value === selected;
    select.append(o);
  }
  select.addEventListener("change", () => onChange(Number(select.value)));
  const problem = document.createElement("div");
  problem.className = "problem";
  problem.id = "p-" + id;
  row.append(label, select, problem);
  parent.append(row);
  return row;
}

// A range in the model's unit as one in the units of the answers.
function scaledRange(range, factor) {
  return range.map((v) => Number((v / factor).toPrecision(3)));
}

function buildForm() {
  const e = ELEMENTS[page.element];
  const en = entries();
  const unit = unitOf(page.element, en.units);

  const answers = $("answers");
  answers.querySelectorAll(".answer, .hint, .line-choice, .problem").forEach((n) => n.remove());
  // The units of the dialogue; a change keeps the sizes and rescales their
  // numbers.
  selectRow(answers, "units", "Units", e.units.map((u) => [u.code, u.label]), en.units,
            changeUnits);

  for (const a of e.answers) {
    if (a.kind === "flag") {
      const row = checkRow("f-" + a.key, en.answers[a.key], [" " + a.label], (on) => {
        en.answers[a.key] = on;
        showDependants();
        compute();
      });
      row.dataset.field = a.key;
      const problem = document.createElement("div");
      problem.className = "problem";
      problem.id = "p-" + a.key;
      answers.append(row, problem);
      continue;
    }
    const question = Object.assign({}, a);
    if (a.unit === "length") question.range = scaledRange(a.range, unit.factor);
    const row = answerRow(answers, a.key, question, en.answers[a.key],
                          a.unit === "length" ? unit.label : a.unit, (text) => {
                            en.answers[a.key] = text;
                            compute();
                          });
    if (a.showWith) row.dataset.showWith = a.showWith;
  }
  // A group answer has its problem under its last field.
  const heights = answers.querySelector("#p-height2");
  if (heights) heights.id = "p-heights";
  showDependants();

  const lines = $("lines");
  lines.querySelectorAll(".answer, .line-choice, .hint").forEach((n) => n.remove());
  for (const l of LINES) {
    const swatch = document.createElement("span");
    swatch.className = "swatch";
    swatch.style.background = l.color;
    const angle = l.angle === null ? "" : ` (φ = ${l.angle}°)`;
    lines.append(checkRow("line-" + l.key, en.lines[l.key], [swatch, l.label + angle], (on) => {
      en.lines[l.key] = on;
      compute();
    }));
  }
  answerRow(lines, "angle", LINE_ANSWERS.angle, en.angle, "°", (text) => {
    en.angle = text;
    compute();
  });
  if (en.polarization !== null) {
    answerRow(lines, "polarization", LINE_ANSWERS.polarization, en.polarization, "", (text) => {
      en.polarization = text;
      compute();
    });
    const hint = document.createElement("div");
    hint.className = "hint";
    hint.textContent = LINE_ANSWERS.polarization.hint;
    lines.append(hint);
  }
  if (en.points !== null) {
    answerRow(lines, "points", LINE_ANSWERS.points, en.points, "", (text) => {
      en.points = text;
      compute();
    });
  }

  const seps = $("separations");
  seps.querySelectorAll(".answer, .problem").forEach((n) => n.remove());
  for (const [k, label] of [["start", "Start"], ["stop", "Stop"], ["step", "Step"]]) {
    const row = answerRow(seps, k, {label, kind: "real"}, en.sweep[k], "", (text) => {
      en.sweep[k] = text;
      compute();
    });
    row.querySelector(".problem").remove();
  }
  selectRow(seps, "mode", "In", [[2, "wavelengths"], [1, unit.label]], en.mode, (mode) => {
    en.mode = mode;
    showUnits();
    compute();
  });
  const problem = document.createElement("div");
  problem.className = "problem";
  problem.id = "p-separations";
  seps.append(problem);
  showUnits();
}

// The unit beside each separation field.
function showUnits() {
  const en = entries();
  const label = en.mode === 2 ? "λ" : unitOf(page.element, en.units).label;
  for (const k of ["start", "stop", "step"]) {
    document.querySelector(`[data-field="${k}"] .unit`).textContent = label;
  }
}

function showDependants() {
  const en = entries();
  document.querySelectorAll("[data-show-with]").forEach((row) => {
    row.hidden = !en.answers[row.dataset.showWith];
  });
}

function changeUnits(code) {
  const en = entries();
  const from = unitOf(page.element, en.units).factor;
  const to = unitOf(page.element, code).factor;
  const rescale = (text) => {
    const read = readAnswer(text, "real");
    return read.value === undefined ? text : shortText(read.value * from / to);
  };
  for (const a of ELEMENTS[page.element].answers) {
    if (a.unit === "length") en.answers[a.key] = rescale(en.answers[a.key]);
  }
  if (en.mode === 1) {
    for (const k of ["start", "stop", "step"]) en.sweep[k] = rescale(en.sweep[k]);
  }
  en.units = code;
  buildForm();
  compute();
}

function chooseElement(name) {
  abandon();
  abandonArray();
  page.element = name;
  page.curves = {};
  page.stable = {};
  page.scan = null;
  buildForm();
  buildArrayForm();
  compute();
}

// ---------------------------------------------------------------------------
// Problems at the fields.

function showProblems(problems, status = "status-text") {
  document.querySelectorAll(".problem").forEach((p) => (p.textContent = ""));
  document.querySelectorAll(".bad").forEach((n) => n.classList.remove("bad"));
  for (const [field, message] of Object.entries(problems)) {
    const place = $("p-" + field);
    if (place) {
      place.textContent = message;
    } else {
      $(status).textContent = message;
    }
    const rows = field === "heights" ? ["height1", "height2"]
               : field === "separations" ? ["start", "stop", "step"] : [field];
    for (const r of rows) {
      const row = document.querySelector(`[data-field="${r}"]`);
      if (row) row.classList.add("bad");
    }
  }
}

// The element's answers read as the dialogues read them, and as the arrays
// take them (`exact`: double precision, lengths in metres), with the
// patches' polarization and points: {answers, exact, line, problems}.
function readElement() {
  const e = ELEMENTS[page.element];
  const en = entries();
  const metres = unitOf(page.element, en.units).metres;
  const problems = {};
  const answers = {units: en.units};
  const exact = {units: en.units};
  const take = (field, what, text, kind) => {
    const read = readAnswer(text, kind);
    if (read.problem !== undefined && !(field in problems)) {
      problems[field] = invalid(what, read.problem);
    }
    return read.value;
  };
  for (const a of e.answers) {
    if (a.kind === "flag") {
      answers[a.key] = exact[a.key] = en.answers[a.key];
    } else if (a.showWith && !en.answers[a.showWith]) {
      answers[a.key] = exact[a.key] = 0;
    } else {
      answers[a.key] = take(a.group || a.key, a.what, en.answers[a.key], a.kind);
      exact[a.key] = a.kind === "whole" ? answers[a.key]
                   : readExact(en.answers[a.key], a.unit === "length" ? metres : null).value;
    }
  }
  const line = {};
  if (en.polarization !== null) {
    line.polarization = take("polarization", "polarization", en.polarization, "real");
    line.points = take("points", "points in integrals", en.points, "whole");
  }
  const polarization = en.polarization === null ? undefined : readExact(en.polarization).value;
  return {answers, exact, line, polarization, problems};
}

// The answers read as the dialogues read them: {answers, lines, problems}.
function readEntries() {
  const en = entries();
  const {answers, line: element, problems} = readElement();
  const take = (field, what, text, kind) => {
    const read = readAnswer(text, kind);
    if (read.problem !== undefined && !(field in problems)) {
      problems[field] = invalid(what, read.problem);
    }
    return read.value;
  };
  const line = Object.assign({
    start: take("separations", "center separations", en.sweep.start, "real"),
    stop: take("separations", "center separations", en.sweep.stop, "real"),
    step: take("separations", "center separations", en.sweep.step, "real"),
    mode: en.mode,
  }, element);
  const chosen = en.lines.R ? take("angle", LINE_ANSWERS.angle.what, en.angle, "real") : 0;
  const lines = [];
  let sweep = 1;
  for (const l of LINES) {
    if (!en.lines[l.key]) continue;
    lines.push(Object.assign({}, line, {key: l.key, angle: l.angle === null ? chosen : l.angle,
                                        sweep: sweep++}));
  }
  return {answers, lines, problems};
}

// ---------------------------------------------------------------------------
// Jobs and their rows.

function startWorker() {
  const source = "(" + explorerWorker.toString() + ")(self);";
  const url = URL.createObjectURL(new Blob([source], {type: "text/javascript"}));
  page.worker = new Worker(url);
  page.worker.onmessage = (event) => receive(event.data);
  page.worker.onerror = (event) => {
    $("status-text").textContent = "The models stopped: " + (event.message || "an error");
  };
  page.ready = true;
}

// Back to the curves of the last values computed in full: a job given up
// for a bad value, or cancelled, leaves nothing half drawn.
function abandon() {
  if (page.job) page.worker.postMessage({type: "cancel", id: page.job.id});
  finish();
  page.curves = Object.assign({}, page.stable);
  redraw();
}

function compute() {
  if (page.tab === "array") {
    computeArray();
    return;
  }
  const t0 = performance.now();
  const {answers, lines, problems} = readEntries();
  if (Object.keys(problems).length > 0) {
    abandon();
    showProblems(problems);
    $("status-text").textContent = "Not computed: a value is marked.";
    return;
  }
  if (lines.length === 0) {
    abandon();
    showProblems({});
    $("status-text").textContent = "Choose a radial line.";
    return;
  }
  // What a job replaced by this one drew goes; the curves of the last
  // values computed in full stay until the new rows come.
  if (page.job) {
    page.curves = Object.assign({}, page.stable);
    redraw();
  }
  const id = page.nextId++;
  page.job = {id, t0, element: page.element, lines, total: 0, done: 0, seen: {}, lineMs: {}};
  $("download").disabled = true;
  page.worker.postMessage({type: "pair", id, element: page.element, answers, lines});
  // A long job shows its progress and can be cancelled.
  setTimeout(() => {
    if (page.job && page.job.id === id) {
      $("progress").hidden = false;
      $("cancel").hidden = false;
    }
  }, 150);
}

function xLabel(job) {
  const l = job.lines[0];
  return "Separation (" + (l.mode === 2 ? "wavelengths" : unitOf(job.element, entries().units).name) + ")";
}

function receive(m) {
  if (m.type === "csv") {
    if (page.csvWaiting) page.csvWaiting(m.text);
    return;
  }
  if (m.type === "touchstone" || (page.arrayJob && m.id === page.arrayJob.id)) return receiveArray(m);
  const job = page.job;
  if (!job || m.id !== job.id) return;
  switch (m.type) {
    case "problems":
      abandon();
      showProblems(m.problems);
      $("status-text").textContent = "Not computed: a value is marked.";
      break;
    case "setting-up":
      $("status-text").textContent = job.element === "vee" ? "Computing the self impedances…"
                                                           : "Computing the self-conductance…";
      break;
    case "setup":
      job.counts = m.counts;
      showProblems({});
      showSelfTerms(job.element, m.self1, m.self2);
      $("status-text").textContent = "Computing…";
      break;
    case "rows": {
      const line = job.lines.find((l) => l.key === m.line);
      if (!job.seen[m.line]) {
        job.seen[m.line] = true;
        page.curves[m.line] = {line, count: job.counts[m.line], points: []};
      }
      const curve = page.curves[m.line];
      const r = m.rows;
      for (let i = 0; i < r.separation.length; ++i) {
        curve.points.push({x: r.separation[i], y: r.coupling[i], index: m.first + i,
                           distance: r.distance[i], mutual: [r.mutualRe[i], r.mutualIm[i]],
                           normalized: [r.normRe[i], r.normIm[i]], input: [r.inputRe[i], r.inputIm[i]],
                           note: r.note[i]});
      }
      job.done = m.done;
      job.total = m.total;
      $("progress").max = m.total;
      $("progress").value = m.done;
      $("status-text").textContent = `Computing… ${m.done} of ${m.total} separations`;
      if (curve.points.length === curve.count) job.lineDone = Object.assign(job.lineDone || {}, {[m.line]: true});
      redraw();
      break;
    }
    case "done":
      job.finished = true;
      redraw();
      break;
    case "stopped":
      abandon();
      $("status-text").textContent = `Cancelled after ${job.done} of ${job.total} separations.`;
      break;
    case "failed":
      // The engine cannot be trusted after an error: a new worker takes
      // the next job.
      abandon();
      page.worker.terminate();
      startWorker();
      $("status-text").textContent = "The models stopped: " + m.message;
      break;
  }
}

function finish() {
  page.job = null;
  $("progress").hidden = true;
  $("cancel").hidden = true;
}

let drawPending = false;

// The curves are drawn once a frame, however many rows came in.
function redraw() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => {
    drawPending = false;
    draw();
    const job = page.job;
    if (!job) return;
    job.draws = (job.draws || 0) + 1;
    const now = performance.now();
    for (const key of Object.keys(job.lineDone || {})) {
      if (!(key in job.lineMs)) job.lineMs[key] = now - job.t0;
    }
    if (job.finished) {
      const ms = now - job.t0;
      page.lastDone = {id: job.id, element: job.element, ms, lines: job.lineMs,
                       separations: job.total, draws: job.draws};
      page.completed += 1;
      page.stable = Object.assign({}, page.curves);
      $("status-text").textContent = `${job.total} separations in ${Math.round(ms)} ms`;
      $("download").disabled = false;
      finish();
    }
  });
}

function draw() {
  const job = page.job || {lines: Object.values(page.curves).map((c) => c.line), element: page.element};
  const traces = [];
  let lo = Infinity, hi = -Infinity;
  for (const l of LINES) {
    const curve = page.curves[l.key];
    if (!curve || !entries().lines[l.key]) continue;
    const angle = l.angle === null ? curve.line.angle : l.angle;
    traces.push({key: l.key, label: `${l.label}, φ = ${shortText(angle)}°`, color: l.color,
                 points: curve.points, line: curve.line});
    const a = curve.line.start;
    const b = curve.line.start + (curve.count - 1) * curve.line.step;
    lo = Math.min(lo, a, b);
    hi = Math.max(hi, a, b);
  }
  if (!Number.isFinite(lo)) {
    lo = 0;
    hi = 1;
  }
  const label = job.lines.length > 0 ? xLabel(job) : "Separation";
  page.chart.set({traces, xLabel: label, yLabel: "Coupling (dB)", xRange: [lo, hi], describe});
}

function complexText(z, digits) {
  const [re, im] = z;
  const f = (v) => Number(v.toPrecision(digits)).toString().replace("-", "\u2212");
  return f(re) + (im < 0 || Object.is(im, -0) ? " \u2212 j" : " + j") + f(Math.abs(im));
}

// The hover readout of one separation of a trace.
function describe(trace, p) {
  const line = trace.line;
  const unit = line.mode === 2 ? " λ" : " " + unitOf(page.element, entries().units).name;
  const head = `${trace.label}: separation ${shortText(p.x)}${unit} (${shortText(p.distance)} m)`;
  if (p.note) return head + ": " + p.note;
  const coupling = `coupling ${p.y.toFixed(3).replace("-", "\u2212")} dB`;
  if (page.element === "vee") {
    return `${head}\n  ${coupling}, Z21 = ${complexText(p.mutual, 5)} Ω,` +
           ` Z21/R11 = ${complexText(p.normalized, 5)}, Zin = ${complexText(p.input, 5)} Ω`;
  }
  return `${head}\n  ${coupling}, Y21/Y11 = ${complexText(p.normalized, 5)},` +
         ` Y21 = ${complexText(p.mutual.map((v) => v * 1000), 5)} mS`;
}

function showSelfTerms(element, self1, self2) {
  $("self-terms").textContent = element === "vee"
    ? `Self impedances: Z11 = ${complexText(self1, 5)} Ω, Z22 = ${complexText(self2, 5)} Ω`
    : `Self-conductance of one element: G = ${shortText(self1[0] * 1000)} mS`;
}

// ---------------------------------------------------------------------------
// Download and cancel.

// A text saved as a file of this name.
function saveText(text, type, name) {
  const blob = new Blob([text], {type});
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function downloadCsv() {
  page.csvWaiting = (text) => {
    page.csvWaiting = null;
    saveText(text, "text/csv", ELEMENTS[page.element].program + ".csv");
  };
  page.worker.postMessage({type: "csv", id: page.nextId++});
}

// The job that current() gives stops after the work in hand; one that does
// not answer at once (a long set-up, an array's matrix) ends with its
// worker, and a new one starts. giveUp() leaves the last curves computed
// in full.
function cancelJob(current, giveUp, status) {
  const job = current();
  if (!job) return;
  page.worker.postMessage({type: "cancel", id: job.id});
  setTimeout(() => {
    const now = current();
    if (now && now.id === job.id) {
      page.worker.terminate();
      startWorker();
      giveUp();
      $(status).textContent = "Cancelled.";
    }
  }, 300);
}

function cancel() {
  cancelJob(() => page.job, abandon, "status-text");
}

// ---------------------------------------------------------------------------

function init() {
  const choice = $("element-choice");
  for (const [name, e] of Object.entries(ELEMENTS)) {
    const label = document.createElement("label");
    const radio = document.createElement("input");
    radio.type = "radio";
    radio.name = "element";
    radio.value = name;
    radio.id = "element-" + name;
    radio.checked = name === page.element;
    radio.addEventListener("change", () => chooseElement(name));
    label.append(radio, " " + e.name);
    choice.append(label);
  }
  $("controls").addEventListener("submit", (e) => e.preventDefault());
  $("download").addEventListener("click", downloadCsv);
  $("cancel").addEventListener("click", cancel);
  $("tab-pair").addEventListener("click", () => showTab("pair"));
  $("tab-array").addEventListener("click", () => showTab("array"));
  $("download-touchstone").addEventListener("click", downloadTouchstone);
  $("array-cancel").addEventListener("click", cancelArray);
  page.chart = new Chart($("chart"), $("readout"));
  page.scanChart = new Chart($("scan-chart"), $("array-readout"), "scan-");
  startWorker();
  buildForm();
  buildArrayForm();
  compute();
}

// For scripts and tests: the curves on the chart and the last timing.
window.explorer = {
  curves: () => {
    const out = {};
    for (const [k, c] of Object.entries(page.curves)) out[k] = c.points.map((p) => Object.assign({}, p));
    return out;
  },
  busy: () => page.job !== null,
  lastDone: () => page.lastDone,
  completed: () => page.completed,
  array: () => arrayState(),
};

init();
