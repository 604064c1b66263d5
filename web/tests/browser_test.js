// The explorer in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core. The page is served by Python's http.server and opened
// from file:// too; a size is changed and the new curves and the CSV file
// downloaded are held to the native program's; a bad value is marked in
// the program's words while the curves stay; a long computation shows its
// progress and is cancelled, the curves staying; a screenshot shows the traces
// in their colours along the curves and the axis titles; and the time from
// a change to the redrawn curve is measured and reported (it fails only
// above a second, so that a loaded machine does not fail on noise). The
// array tab draws the scan of its grid, its plane's slider moves the
// curves and its angle's slider the aperture, a bad grid is marked, and
// its Touchstone file downloaded is mcarray's for the same array.
//
// node web/tests/browser_test.js, with MC_WEB_DIR the explorer's folder,
// NODE_PATH the folder of puppeteer-core (web/tests/npm_ci.sh),
// MC_WEB_RESULTS where the screenshot goes, and the programs as for
// node_test.js (CTest sets them all).
"use strict";

const assert = require("node:assert");
const childProcess = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const {test, before, after} = require("node:test");
const h = require("./harness.js");

const dir = process.env.MC_WEB_DIR || "";
h.skipUnless(fs.existsSync(path.join(dir, "index.html")), "the explorer (web/build.sh)",
             "MC_REQUIRE_WEB");

function onPath(names) {
  for (const name of names) {
    for (const folder of (process.env.PATH || "").split(path.delimiter)) {
      const p = path.join(folder, name);
      if (folder && fs.existsSync(p)) return p;
    }
  }
  return null;
}
const chromiumPath = process.env.MC_CHROMIUM || onPath(["chromium", "chromium-browser"]);
h.skipUnless(chromiumPath, "chromium", "MC_REQUIRE_CHROMIUM", "MC_REQUIRE_WEB");
let puppeteer = null;
try {
  puppeteer = require("puppeteer-core");
} catch (e) {
  h.skipUnless(false, "puppeteer-core (web/tests/npm_ci.sh)", "MC_REQUIRE_CHROMIUM",
               "MC_REQUIRE_WEB");
}

// The slowest a change may take to redraw the curve.
const LIMIT_MS = 1000;

const RECT = {units: 2, size1: "3.06", size2: "4.0", frequency: "4.8"};
const RECT_LINES = [0, 90, 45].map((angle) => ({angle, polarization: "0", points: "41",
                                                 start: "0.6", stop: "3", step: "0.1", mode: 2}));

let server, browser, page, work;

// http.server on a free port of this machine; resolves with its address.
function serve(folder) {
  return new Promise((resolve, reject) => {
    server = childProcess.spawn("python3", ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                            "--directory", folder],
                                {stdio: ["ignore", "pipe", "pipe"]});
    let text = "";
    server.stdout.on("data", (chunk) => {
      text += chunk;
      const m = /port (\d+)/.exec(text);
      if (m) resolve(`http://127.0.0.1:${m[1]}/`);
    });
    server.on("exit", (code) => reject(new Error("http.server ended: " + code)));
  });
}

async function newPage(url) {
  const p = await browser.newPage();
  await p.setViewport({width: 1280, height: 900});
  const errors = [];
  p.on("pageerror", (e) => errors.push(String(e)));
  p.errors = errors;
  await p.goto(url);
  await settled(p, 0);
  return p;
}

// Waits until the page has completed more than `count` jobs and is idle.
async function settled(p, count) {
  await p.waitForFunction((n) => window.explorer && window.explorer.completed() > n &&
                                 !window.explorer.busy(), {timeout: 30000}, count);
}

const completed = (p) => p.evaluate(() => window.explorer.completed());
const curves = (p) => p.evaluate(() => window.explorer.curves());
const lastDone = (p) => p.evaluate(() => window.explorer.lastDone());

// Types into a field as a user does: select its text, type the new one.
async function type(p, field, text) {
  await p.click("#f-" + field, {clickCount: 3});
  await p.keyboard.type(text);
}

// One change of a field's value, as one move of its slider makes it.
async function change(p, field, text) {
  await p.$eval("#f-" + field, (el, t) => {
    el.value = t;
    el.dispatchEvent(new Event("input", {bubbles: true}));
  }, text);
}

async function download(p, button = "#download", file = "mcrect.csv") {
  const folder = h.tempFolder("web-download");
  const cdp = await browser.target().createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: folder});
  await p.click(button);
  const name = path.join(folder, file);
  for (let i = 0; i < 200 && !fs.existsSync(name); ++i) await new Promise((r) => setTimeout(r, 50));
  const text = fs.readFileSync(name, "utf8");
  h.removeFolder(folder);
  return text;
}

before(async () => {
  work = h.tempFolder("web-browser");
  const url = await serve(dir);
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  // Chromium refuses to start as root with its sandbox; users are not root.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({executablePath: chromiumPath, headless: true, args,
                                    userDataDir: path.join(work, "profile")});
  page = await newPage(url + "index.html");
});

after(async () => {
  if (browser) await browser.close();
  if (server) {
    server.removeAllListeners("exit");
    server.kill();
  }
  if (work) h.removeFolder(work);
});

test("the page served by http.server and opened from file:// draws the same curves", async () => {
  const served = await curves(page);
  for (const key of ["E", "H", "R"]) assert.ok(served[key] && served[key].length === 25, key);
  const local = await newPage("file://" + path.resolve(dir, "index.html"));
  assert.deepStrictEqual(await curves(local), served);
  assert.deepStrictEqual(local.errors, []);
  await local.close();
});

test("a changed size redraws the curves, and they are the native program's", async () => {
  const before = await curves(page);
  const n = await completed(page);
  await type(page, "size1", "3.5");
  await settled(page, n);
  const after = await curves(page);
  const moved = after.E.filter((p, i) => Math.abs(p.y - before.E[i].y) > 0.01).length;
  assert.ok(moved > 20, `the E-plane curve moved at ${moved} of 25 separations`);

  const texts = Object.assign({}, RECT, {size1: "3.5"});
  const native = h.nativeCsv("rect", texts, RECT_LINES);
  const c = h.compareCsv(await download(page), native, "mcrect, length 3.5 cm");
  h.report("the downloaded CSV, mcrect, length 3.5 cm", c);
  // The chart holds the numbers of the rows.
  const rows = h.parseCsv(native).rows;
  ["E", "H", "R"].forEach((key, sweep) => {
    const mine = rows.filter((r) => r[1] === String(sweep + 1));
    assert.strictEqual(after[key].length, mine.length, key);
    after[key].forEach((p, i) => {
      if (mine[i][8] === "") assert.ok(!Number.isFinite(p.y), `${key} ${i}`);
      else assert.ok(Math.abs(p.y - Number(mine[i][8])) <= h.COUPLING_DB, `${key} ${i}: ${p.y}`);
    });
  });
});

test("a bad value is marked at its field in the program's words, and the curves stay", async () => {
  const before = await curves(page);
  for (const [text, typed] of [["0", ["2", "3.5", "4.0", "0"]], ["4.8GHz", ["2", "3.5", "4.0", "4.8GHz"]]]) {
    await type(page, "frequency", text);
    await page.waitForFunction(() => document.getElementById("p-frequency").textContent !== "");
    assert.strictEqual(await page.$eval("#p-frequency", (e) => e.textContent),
                       h.nativeRefusal("rect", typed));
    assert.ok(await page.$eval('[data-field="frequency"]', (e) => e.classList.contains("bad")));
    await new Promise((r) => setTimeout(r, 200));
    assert.deepStrictEqual(await curves(page), before);
  }
  const n = await completed(page);
  await type(page, "frequency", "4.8");
  await settled(page, n);
  assert.strictEqual(await page.$eval("#p-frequency", (e) => e.textContent), "");
  assert.deepStrictEqual(await curves(page), before);
});

test("a long computation shows its progress and is cancelled, and the curves stay", async () => {
  let n = await completed(page);
  await change(page, "points", "101");
  await settled(page, n);
  const before = await curves(page);
  // 723 separations at 101 points: a second or more.
  await change(page, "step", "0.01");
  await page.waitForFunction(() => !document.getElementById("cancel").hidden &&
                                   document.getElementById("progress").value > 0);
  await page.click("#cancel");
  await page.waitForFunction(() => /^Cancelled/.test(document.getElementById("status-text").textContent));
  // A worker that answers stops after the separations in hand and says how
  // far it came; one too busy to answer within its grace is ended instead.
  const status = await page.$eval("#status-text", (e) => e.textContent);
  const m = /^Cancelled after (\d+) of 723 separations\.$/.exec(status);
  assert.ok(status === "Cancelled." || (m && Number(m[1]) < 723), status);
  assert.ok(await page.$eval("#cancel", (e) => e.hidden));
  assert.deepStrictEqual(await curves(page), before);
  for (const [field, text] of [["step", "0.1"], ["points", "41"]]) {
    n = await completed(page);
    await change(page, field, text);
    await settled(page, n);
  }
});

// The pixels of a screenshot, read back through a canvas of the page
// itself, as window.screenshot {pixels (RGBA), width}.
async function loadScreenshot(p, png) {
  await p.evaluate(async (data) => {
    const image = new Image();
    image.src = "data:image/png;base64," + data;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const g = canvas.getContext("2d");
    g.drawImage(image, 0, 0);
    window.screenshot = {pixels: g.getImageData(0, 0, image.width, image.height).data,
                         width: image.width};
  }, png.toString("base64"));
}

test("the screenshot holds each trace in its colour along its curve, and the axis titles", async () => {
  const file = path.join(process.env.MC_WEB_RESULTS || work, "explorer.png");
  fs.mkdirSync(path.dirname(file), {recursive: true});
  const png = await page.screenshot({path: file});
  // The pixels read back through a canvas of the page itself, and the
  // places of the curves' points and of the titles on the screen.
  await loadScreenshot(page, png);
  const found = await page.evaluate(() => {
    const image = window.screenshot;
    const px = image.pixels;
    const rgb = (x, y) => {
      const i = 4 * (Math.round(y) * image.width + Math.round(x));
      return [px[i], px[i + 1], px[i + 2]];
    };
    const svg = document.getElementById("chart");
    const m = svg.getScreenCTM();
    const out = {traces: {}, titles: {}};
    for (const path of svg.querySelectorAll("path.trace")) {
      const colour = path.getAttribute("stroke");
      const want = [1, 3, 5].map((k) => parseInt(colour.slice(k, k + 2), 16));
      const points = [...path.getAttribute("d").matchAll(/[ML]([-\d.]+) ([-\d.]+)/g)]
        .map((p) => new DOMPoint(Number(p[1]), Number(p[2])).matrixTransform(m));
      let hit = 0;
      for (const p of points) {
        let near = false;
        for (let dx = -2; dx <= 2 && !near; ++dx) {
          for (let dy = -2; dy <= 2 && !near; ++dy) {
            const c = rgb(p.x + dx, p.y + dy);
            near = Math.hypot(c[0] - want[0], c[1] - want[1], c[2] - want[2]) < 60;
          }
        }
        if (near) ++hit;
      }
      out.traces[path.dataset.line] = {points: points.length, hit};
    }
    for (const id of ["x-title", "y-title"]) {
      const e = document.getElementById(id);
      const box = e.getBoundingClientRect();
      let dark = 0;
      for (let x = Math.floor(box.left); x < box.right; ++x) {
        for (let y = Math.floor(box.top); y < box.bottom; ++y) {
          const c = rgb(x, y);
          if (c[0] + c[1] + c[2] < 200) ++dark;
        }
      }
      out.titles[id] = {text: e.textContent, dark, area: box.width * box.height};
    }
    out.tickLabels = [...svg.querySelectorAll(".tick-labels text")].map((t) => t.textContent);
    return out;
  });
  for (const key of ["E", "H", "R"]) {
    const t = found.traces[key];
    assert.ok(t && t.points >= 20 && t.hit >= 0.95 * t.points, `${key}: ${JSON.stringify(t)}`);
  }
  assert.strictEqual(found.titles["x-title"].text, "Separation (wavelengths)");
  assert.strictEqual(found.titles["y-title"].text, "Coupling (dB)");
  for (const t of Object.values(found.titles)) {
    assert.ok(t.dark > 0.08 * t.area, `the title "${t.text}" is drawn: ${JSON.stringify(t)}`);
  }
  assert.ok(found.tickLabels.filter((t) => /^\u2212?\d/.test(t)).length >= 10, found.tickLabels.join(" "));
});

// The times of `count` changes of a field, each redrawn before the next.
async function timeChanges(field, values) {
  const times = [];
  let done = null;
  for (const v of values) {
    const n = await completed(page);
    await change(page, field, v);
    await settled(page, n);
    done = await lastDone(page);
    times.push(done.ms);
  }
  times.sort((a, b) => a - b);
  return {median: times[Math.floor(times.length / 2)], max: times[times.length - 1],
          separations: done.separations, draws: done.draws};
}

async function lines(keys) {
  for (const key of ["E", "H", "R"]) {
    const on = await page.$eval("#line-" + key, (e) => e.checked);
    if (on !== keys.includes(key)) {
      const n = await completed(page);
      await page.click("#line-" + key);
      await settled(page, n);
    }
  }
}

test("a change of a value redraws the curve within a second; the times are reported", async () => {
  // A rectangle at 11 points, 201 separations of the E plane, then of all
  // three lines.
  for (const [field, text] of [["points", "11"], ["start", "0.6"], ["stop", "3"], ["step", "0.012"]]) {
    const n = await completed(page);
    await change(page, field, text);
    await settled(page, n);
  }
  await lines(["E"]);
  const lengths = ["3.1", "3.2", "3.06", "3.3", "3.15", "3.25", "3.06"];
  const rect = await timeChanges("size1", lengths);
  assert.strictEqual(rect.separations, 201);
  console.log(`mcrect, 11 points, 201 separations: median ${rect.median.toFixed(0)} ms,` +
              ` slowest ${rect.max.toFixed(0)} ms (goal 100 ms)`);
  await lines(["E", "H", "R"]);
  const rect3 = await timeChanges("size1", lengths);
  assert.strictEqual(rect3.separations, 603);
  console.log(`mcrect, 11 points, 3 lines of 201 separations: median ${rect3.median.toFixed(0)} ms,` +
              ` slowest ${rect3.max.toFixed(0)} ms`);

  // Vee dipoles at 50 mutual points, 201 separations of the H plane; a
  // change of the length computes the self impedances again.
  let n = await completed(page);
  await page.click("#element-vee");
  await settled(page, n);
  for (const [field, text] of [["start", "0.5"], ["stop", "2.5"], ["step", "0.01"]]) {
    n = await completed(page);
    await change(page, field, text);
    await settled(page, n);
  }
  await lines(["H"]);
  const vee = await timeChanges("length", ["0.49", "0.51", "0.5", "0.48", "0.5"]);
  assert.strictEqual(vee.separations, 201);
  console.log(`mcvee, 50 mutual points, 201 separations, the self impedances too: median` +
              ` ${vee.median.toFixed(0)} ms, slowest ${vee.max.toFixed(0)} ms,` +
              ` drawn in ${vee.draws} steps`);
  const veeSweep = await timeChanges("stop", ["2.49", "2.5", "2.49", "2.5", "2.49"]);
  console.log(`mcvee, 50 mutual points, 201 separations, the sweep alone: median` +
              ` ${veeSweep.median.toFixed(0)} ms, slowest ${veeSweep.max.toFixed(0)} ms,` +
              ` drawn in ${veeSweep.draws} steps`);
  assert.ok(vee.draws >= 2 && veeSweep.draws >= 2, "the mcvee sweep is drawn as it grows");
  for (const t of [rect, rect3, vee, veeSweep]) assert.ok(t.max < LIMIT_MS, JSON.stringify(t));
  assert.deepStrictEqual(page.errors, []);
});

// The array tab: its last scan, once the scans done number more than n and
// none runs.
async function scanned(p, n) {
  await p.waitForFunction((k) => window.explorer.array().completed > k && !window.explorer.array().busy,
                          {timeout: 60000}, n);
  return p.evaluate(() => window.explorer.array().scan);
}
const scans = (p) => p.evaluate(() => window.explorer.array().completed);

// The traces of the scan chart as drawn: the y of each point in pixels.
const drawnTraces = (p) => p.$$eval("#scan-chart path.trace", (paths) => paths.map((e) => ({
  key: e.dataset.line, ys: [...e.getAttribute("d").matchAll(/[ML][-\d.]+ ([-\d.]+)/g)].map((m) => Number(m[1])),
})));

test("the array tab scans its grid; its sliders move the curves and the aperture", async () => {
  let n = await completed(page);
  await page.click("#element-rect");
  await settled(page, n).catch(() => {});
  await page.click("#tab-array");
  let s = await scanned(page, 0);
  assert.strictEqual(s.elements, 16);
  assert.deepStrictEqual(s.picks, [10, 2, 0]);
  const before = await drawnTraces(page);
  assert.deepStrictEqual(before.map((t) => t.key), ["centre", "edge", "corner"]);
  for (const t of before) assert.strictEqual(t.ys.length, 90, t.key);
  assert.strictEqual(await page.$eval("#scan-x-title", (e) => e.textContent), "Scan angle θ (degrees)");

  // The plane's slider: broadside stays, the rest of the curves move.
  n = await scans(page);
  await change(page, "phi", "90");
  const s90 = await scanned(page, n);
  const after = await drawnTraces(page);
  for (let k = 0; k < 3; ++k) {
    assert.ok(Math.abs(after[k].ys[0] - before[k].ys[0]) < 0.01, after[k].key);
    const moved = after[k].ys.filter((y, i) => Math.abs(y - before[k].ys[i]) > 1).length;
    assert.ok(moved > 45, `${after[k].key}: ${moved} of 90 points moved`);
  }
  for (let d = 0; d < 16; ++d) assert.strictEqual(s90.abs[d], s.abs[d], `broadside, element ${d + 1}`);

  // The angle's slider picks the aperture's direction of that sweep.
  for (const theta of [0, 45]) {
    await change(page, "theta", String(theta));
    const drawn = await page.$$eval("#aperture circle.element", (c) => c.map((e) => Number(e.dataset.gamma)));
    assert.deepStrictEqual(drawn, s90.abs.slice(16 * theta, 16 * (theta + 1)));
    assert.match(await page.$eval("#aperture .axis-title", (e) => e.textContent),
                 new RegExp(`θ = ${theta}°, φ = 90°`));
  }
  assert.strictEqual(await page.$$eval("#aperture-legend rect", (r) => r.length), 5);

  // A bad grid is marked, and the curves stay.
  await change(page, "nx", "0");
  await page.waitForFunction(() => document.getElementById("p-nx").textContent !== "");
  assert.strictEqual(await page.$eval("#p-nx", (e) => e.textContent),
                     "Invalid grid size: it must be from 1 to 32 (got 0)");
  assert.ok(await page.$eval('[data-field="nx"]', (e) => e.classList.contains("bad")));
  assert.deepStrictEqual(await drawnTraces(page), after);
  n = await scans(page);
  await change(page, "nx", "4");
  await scanned(page, n);
  assert.strictEqual(await page.$eval("#p-nx", (e) => e.textContent), "");

  // A long job shows its progress while its matrix is formed, and is
  // cancelled; the curves stay.
  const shown = await drawnTraces(page);
  await change(page, "points", "101");
  await change(page, "nx", "16");
  await change(page, "ny", "16");
  await page.waitForFunction(() => !document.getElementById("array-cancel").hidden &&
                                   document.getElementById("array-progress").value > 0,
                             {timeout: 60000});
  await page.click("#array-cancel");
  await page.waitForFunction(() => document.getElementById("array-status-text").textContent ===
                                   "Cancelled.");
  assert.ok(await page.$eval("#array-cancel", (e) => e.hidden));
  assert.deepStrictEqual(await drawnTraces(page), shown);
  for (const [field, text] of [["nx", "4"], ["ny", "4"], ["points", "41"]]) {
    n = await scans(page);
    await change(page, field, text);
    await scanned(page, n);
  }

  // The Touchstone file is mcarray's for the same array.
  s = await page.evaluate(() => window.explorer.array().scan);
  const text = await download(page, "#download-touchstone", "mcrect-4x4.s16p");
  const native = h.nativeArray(h.mcarrayFile(s.array, s.scan, 16), 16);
  const c = h.compareTouchstone(text, native.touchstone, "the downloaded Touchstone file");
  console.log(`the downloaded Touchstone file, 4 x 4 rectangles: ${c.same} of ${c.data} data lines` +
              ` the same text, S within ${c.worst.toExponential(1)} of the largest`);

  // On the screen: the pair tab's chart gone, each trace's colour at its
  // points, and the aperture's elements in their classes' colours.
  const file = path.join(process.env.MC_WEB_RESULTS || work, "explorer-array.png");
  fs.mkdirSync(path.dirname(file), {recursive: true});
  const png = await page.screenshot({path: file, fullPage: true});
  await loadScreenshot(page, png);
  const seen = await page.evaluate(() => {
    const {pixels, width} = window.screenshot;
    const near = (x, y, hex) => {
      const want = [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16));
      for (let dx = -2; dx <= 2; ++dx) {
        for (let dy = -2; dy <= 2; ++dy) {
          const i = 4 * (Math.round(y + dy + window.scrollY) * width + Math.round(x + dx + window.scrollX));
          const c = pixels.slice(i, i + 3);
          if (Math.hypot(c[0] - want[0], c[1] - want[1], c[2] - want[2]) < 60) return true;
        }
      }
      return false;
    };
    const svg = document.getElementById("scan-chart");
    const m = svg.getScreenCTM();
    const traces = [...svg.querySelectorAll("path.trace")].map((path) => {
      const points = [...path.getAttribute("d").matchAll(/[ML]([-\d.]+) ([-\d.]+)/g)]
        .map((p) => new DOMPoint(Number(p[1]), Number(p[2])).matrixTransform(m));
      return points.filter((p) => near(p.x, p.y, path.getAttribute("stroke"))).length / points.length;
    });
    const elements = [...document.querySelectorAll("#aperture circle.element")].map((c) => {
      const b = c.getBoundingClientRect();
      return near(b.left + b.width / 2, b.top + b.height / 2, c.getAttribute("fill"));
    });
    return {traces, elements, pairHidden: document.getElementById("plot").hidden};
  });
  assert.ok(seen.pairHidden);
  for (const share of seen.traces) assert.ok(share >= 0.95, JSON.stringify(seen.traces));
  assert.ok(seen.elements.length === 16 && seen.elements.every(Boolean), JSON.stringify(seen.elements));
  assert.deepStrictEqual(page.errors, []);
});
