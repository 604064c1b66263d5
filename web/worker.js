// The explorer's worker: the engine runs here, never on the page, so that
// the page answers while a sweep is computed. It runs inside
// explorerWorker(scope) after the engine's script (web/assemble.cmake);
// `scope` is the worker's global object.
//
// The page sends jobs, {type, id, ...}; the worker answers with messages
// that carry the job's id:
//   {type: "problems", id, problems}       nothing computed: {field: words}
//   {type: "setting-up", id}               the self terms are being computed
//   {type: "setup", id, self1, self2, counts}
//                                          the self terms of the element, and
//                                          the separations of each line
//   {type: "rows", id, line, first, rows, done, total}
//                                          separations first.. of a line, and
//                                          how many of all lines are done
//   {type: "done", id}                     every line complete
//   {type: "stopped", id}                  cancelled, or replaced by a newer job
//   {type: "csv", id, text}                the answer to {type: "csv", id}
//   {type: "failed", id, message}          the engine stopped with an error
// and for the arrays (the job {type: "array", element, answers, exact, line,
// grid, scan}):
//   {type: "array-matrix", id, elements, pieces}
//                                          the matrix is being formed
//   {type: "array-progress", id, done, total}
//                                          pieces of it done
//   {type: "array-layout", id, x, y, picks, array}
//                                          the positions (m), the centre,
//                                          edge and corner element, and the
//                                          element and grid in the keys of
//                                          mcarray's file
//   {type: "scan", id, theta, abs, efficiency, elements}
//                                          abs Gamma of every element in
//                                          every direction (entry d N + m)
//   {type: "touchstone", id, text}         the answer to {type: "touchstone",
//                                          id, array, z0}: S of that array
// The matrix is one piece of work, however long: it is not stopped midway
// (the page ends a worker that does not answer a cancel).
// A newer job replaces the one in progress, which stops after the
// separations it is computing; {type: "cancel", id} stops it the same way.
// The kinds of job are the entries of JOBS; each is an async function of
// the job and a `stale()` test that it calls between pieces of work.

const engineReady = createExplorerEngine();

// Pieces of work take about this long (ms) between two looks at the
// messages, so that a newer job or a cancel is seen at once and a long
// sweep is drawn as it grows.
const PIECE_MS = 12;

let pending = null; // the newest job not yet started
let running = false;
let cancelled = -1; // the id of the last job cancelled

// The element set up last, kept while only its radial lines change, with
// the rows of its last complete job for the CSV file.
let kept = null; // {key, pair, lines: [{line, rows}]}

function post(message) {
  scope.postMessage(message);
}

// Lets the messages that arrived in the meantime in.
const nextTurn = (() => {
  if (typeof MessageChannel !== "function") return () => new Promise((r) => setTimeout(r, 0));
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  return () =>
    new Promise((resolve) => {
      waiting.push(resolve);
      channel.port2.postMessage(0);
    });
})();

function hasProblems(problems) {
  return Object.keys(problems).length > 0;
}

// The columns of rows() appended to `into`.
function append(into, rows) {
  for (const name of Object.keys(rows)) {
    if (!into[name]) into[name] = [];
    for (const v of rows[name]) into[name].push(v);
  }
}

// The pair sweeps: the element's answers, then its radial lines, each
// {key, angle, polarization, points, start, stop, step, mode, sweep}.
async function pairJob(job, stale) {
  const M = await engineReady;
  const problems = Object.assign({}, M.problems(job.element, job.answers));
  for (const line of job.lines) {
    const own = M.lineProblems(job.element, line);
    // The angle belongs to the chosen radial line alone.
    for (const field of Object.keys(own)) {
      if (!(field in problems)) problems[field] = own[field];
    }
  }
  if (hasProblems(problems)) {
    post({type: "problems", id: job.id, problems});
    return;
  }
  const key = job.element + " " + JSON.stringify(job.answers);
  if (!kept || kept.key !== key) {
    if (kept) kept.pair.delete();
    kept = null;
    // The self terms take one piece of work of their own, however long.
    post({type: "setting-up", id: job.id});
    await nextTurn();
    if (stale()) {
      post({type: "stopped", id: job.id});
      return;
    }
    kept = {key, pair: new M.Pair(job.element, job.answers), lines: []};
  }
  const setup = kept.pair.setupProblems();
  if (hasProblems(setup)) {
    post({type: "problems", id: job.id, problems: setup});
    return;
  }
  // The lines grow side by side, a few separations of each in turn.
  const lines = job.lines.map((line) => ({line, total: M.count(line), next: 0, rows: {}}));
  const self = kept.pair.selfTerms();
  const counts = {};
  for (const l of lines) counts[l.line.key] = l.total;
  post({type: "setup", id: job.id, self1: self.self1, self2: self.self2, counts});

  const total = lines.reduce((sum, l) => sum + l.total, 0);
  let done = 0;
  let size = 2;
  while (done < total) {
    for (const l of lines) {
      if (l.next >= l.total) continue;
      const n = Math.min(size, l.total - l.next);
      const t0 = performance.now();
      const rows = kept.pair.rows(l.line, l.next, n);
      const ms = performance.now() - t0;
      append(l.rows, rows);
      post({type: "rows", id: job.id, line: l.line.key, first: l.next, rows,
            done: done + n, total});
      l.next += n;
      done += n;
      // The next piece sized to take about PIECE_MS.
      size = Math.max(1, Math.min(256, Math.round(n * PIECE_MS / Math.max(ms, 0.5))));
      await nextTurn();
      if (stale()) {
        post({type: "stopped", id: job.id});
        return;
      }
    }
  }
  kept.lines = lines.map((l) => ({line: l.line, rows: l.rows}));
  post({type: "done", id: job.id});
}

// The CSV file of the last complete pair job: the program's header, then
// its lines in sweep order.
async function csvJob(job) {
  if (!kept || kept.lines.length === 0) {
    post({type: "csv", id: job.id, text: ""});
    return;
  }
  let text = kept.pair.csvHeader();
  const lines = kept.lines.slice().sort((a, b) => a.line.sweep - b.line.sweep);
  for (const l of lines) {
    if (l.rows.separation) text += kept.pair.csvRows(l.line, l.rows);
  }
  post({type: "csv", id: job.id, text});
}

// The array formed last and its matrix, kept while only the scan changes.
let keptArray = null; // {key, array, layout}

// The problems of an array job's answers: the element's as the pair page
// has them (the patches' points too), the grid's and the scan's.
function arrayProblems(M, job) {
  const problems = Object.assign({}, M.problems(job.element, job.answers));
  if (job.element !== "vee") {
    // The points alone of a radial line's questions.
    const own = M.lineProblems(job.element, Object.assign(
        {angle: 0, start: 1, stop: 1, step: 1, mode: 2}, job.line));
    if (own.points) problems.points = own.points;
  }
  return Object.assign(problems, M.gridProblems(job.grid), M.scanProblems(job.scan));
}

// The array of the job, formed with its matrix, or null after its
// problems or a stop were posted.
async function formArray(M, job, stale) {
  const key = JSON.stringify([job.element, job.exact, job.line, job.grid]);
  if (keptArray && keptArray.key === key) return keptArray;
  if (keptArray) keptArray.array.delete();
  keptArray = null;
  post({type: "setting-up", id: job.id});
  await nextTurn();
  if (stale()) {
    post({type: "stopped", id: job.id});
    return null;
  }
  const array = new M.Array(job.element, job.exact, job.line, job.grid);
  let problems = array.problems();
  if (!hasProblems(problems)) {
    const total = array.pieces();
    post({type: "array-matrix", id: job.id, pieces: total});
    let done = 0, last = performance.now();
    const formed = array.computeMatrix(() => {
      ++done;
      const now = performance.now();
      if (now - last < 50) return;
      last = now;
      post({type: "array-progress", id: job.id, done, total});
    });
    if (!formed) problems = array.problems();
  }
  if (hasProblems(problems)) {
    array.delete();
    post({type: "problems", id: job.id, problems});
    return null;
  }
  keptArray = {key, array, layout: Object.assign(array.layout(), {array: array.describe()})};
  return keptArray;
}

// An array: the element's answers as entered (`exact`, and `answers` as
// the dialogues read them, for their checks), the patches' line {points,
// polarization}, the grid and the scan. The layout, then abs Gamma of
// every element over theta at the scan's phi.
async function arrayJob(job, stale) {
  const M = await engineReady;
  const problems = arrayProblems(M, job);
  if (hasProblems(problems)) {
    post({type: "problems", id: job.id, problems});
    return;
  }
  const kept = await formArray(M, job, stale);
  if (!kept) return;
  post(Object.assign({type: "array-layout", id: job.id}, kept.layout));
  await nextTurn();
  if (stale()) {
    post({type: "stopped", id: job.id});
    return;
  }
  const scan = kept.array.scan(job.scan);
  if (hasProblems(scan.problems)) {
    post({type: "problems", id: job.id, problems: scan.problems});
    return;
  }
  post({type: "scan", id: job.id, theta: scan.theta, abs: scan.abs, efficiency: scan.efficiency,
        elements: scan.elements});
  post({type: "done", id: job.id});
}

// The Touchstone file of the array of job.array (the fields of an array
// job), referred to job.z0 ohm: the array kept, or formed again when the
// worker has another (or none, after a restart).
async function touchstoneJob(job) {
  const M = await engineReady;
  const request = Object.assign({}, job.array, {id: job.id});
  const kept = await formArray(M, request, () => false);
  post({type: "touchstone", id: job.id, text: kept ? kept.array.touchstone(job.z0) : ""});
}

const JOBS = {pair: pairJob, csv: csvJob, array: arrayJob, touchstone: touchstoneJob};

// Downloads wait for the job in progress and replace none.
const downloads = [];

async function attempt(job, stale) {
  try {
    await JOBS[job.type](job, stale);
  } catch (e) {
    post({type: "failed", id: job.id, message: String(e && e.message ? e.message : e)});
  }
}

async function run() {
  running = true;
  while (pending || downloads.length > 0) {
    if (downloads.length > 0) {
      await attempt(downloads.shift(), () => false);
      continue;
    }
    const job = pending;
    pending = null;
    await attempt(job, () => pending !== null || cancelled === job.id);
  }
  running = false;
}

scope.onmessage = (event) => {
  const message = event.data;
  if (message.type === "cancel") {
    cancelled = message.id;
    return;
  }
  if (!(message.type in JOBS)) {
    post({type: "failed", id: message.id, message: "no such job: " + message.type});
    return;
  }
  // The CSV file is of the rows at hand: it is answered at once.
  if (message.type === "csv" && running) {
    csvJob(message);
    return;
  }
  if (message.type === "touchstone") downloads.push(message);
  else pending = message;
  if (!running) run();
};
