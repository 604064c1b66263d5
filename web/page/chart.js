// The page's chart, drawn as SVG: a frame with a grid, ticks and tick
// labels on both axes, the axis titles with their units, a legend, one
// trace per radial line (or per element of an array), and a hover line with
// a marker on each trace and a readout of its values; optionally a
// vertical marker line at one x. Several charts on a page take an id
// prefix each.
"use strict";

const SVG_NS = "http://www.w3.org/2000/svg";

function svgElement(name, attributes, parent) {
  const e = document.createElementNS(SVG_NS, name);
  for (const [k, v] of Object.entries(attributes || {})) e.setAttribute(k, v);
  if (parent) parent.appendChild(e);
  return e;
}

// About `count` round steps from lo to hi: 1, 2 or 5 times a power of ten.
function niceTicks(lo, hi, count) {
  if (!(hi > lo)) {
    const pad = Math.abs(lo) > 0 ? Math.abs(lo) * 0.1 : 1;
    lo -= pad;
    hi += pad;
  }
  const raw = (hi - lo) / count;
  const power = Math.pow(10, Math.floor(Math.log10(raw)));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw);
  // The ends in single precision lie a little off the round values.
  const first = Math.floor(lo / step + 1e-5) * step;
  const last = Math.ceil(hi / step - 1e-5) * step;
  const ticks = [];
  for (let v = first; v <= last + step * 1e-6; v += step) ticks.push(Math.abs(v) < step * 1e-9 ? 0 : v);
  const digits = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
  return {lo: first, hi: last, ticks, digits};
}

class Chart {
  constructor(svg, readout, prefix = "") {
    this.svg = svg;
    this.prefix = prefix;
    this.marker = null;
    this.readout = readout;
    this.width = 760;
    this.height = 480;
    this.margin = {left: 78, right: 20, top: 20, bottom: 62};
    svg.setAttribute("viewBox", `0 0 ${this.width} ${this.height}`);
    this.traces = [];
    this.xLabel = "";
    this.yLabel = "";
    this.xRange = [0, 1];
    this.describe = null;
    this.hoverX = null;
    svg.addEventListener("mousemove", (e) => this.hover(e));
    svg.addEventListener("mouseleave", () => this.hover(null));
  }

  // Plot area in SVG units.
  area() {
    const m = this.margin;
    return {x: m.left, y: m.top, w: this.width - m.left - m.right, h: this.height - m.top - m.bottom};
  }

  // traces: [{key, label, color, points: [{x, y, ...}]}], y NaN where
  // there is no result; the axis titles with their units; the range of x;
  // describe(trace, point), the readout of a point.
  set({traces, xLabel, yLabel, xRange, describe, marker}) {
    this.marker = marker === undefined ? null : marker;
    this.traces = traces;
    this.xLabel = xLabel;
    this.yLabel = yLabel;
    this.xRange = xRange;
    this.describe = describe;
    this.draw();
  }

  scales() {
    const a = this.area();
    const xs = niceTicks(this.xRange[0], this.xRange[1], 8);
    let lo = Infinity, hi = -Infinity;
    for (const t of this.traces) {
      for (const p of t.points) {
        if (Number.isFinite(p.y)) {
          lo = Math.min(lo, p.y);
          hi = Math.max(hi, p.y);
        }
      }
    }
    if (!Number.isFinite(lo)) {
      lo = -40;
      hi = 0;
    }
    const ys = niceTicks(lo, hi, 7);
    const sx = (x) => a.x + (x - xs.lo) / (xs.hi - xs.lo) * a.w;
    const sy = (y) => a.y + a.h - (y - ys.lo) / (ys.hi - ys.lo) * a.h;
    return {a, xs, ys, sx, sy};
  }

  draw() {
    const svg = this.svg;
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    const {a, xs, ys, sx, sy} = this.scales();
    this.current = {a, xs, ys, sx, sy};
    svgElement("rect", {x: 0, y: 0, width: this.width, height: this.height, fill: "#ffffff"}, svg);
    const grid = svgElement("g", {class: "grid"}, svg);
    const labels = svgElement("g", {class: "tick-labels"}, svg);
    for (const v of xs.ticks) {
      const x = sx(v);
      svgElement("line", {x1: x, x2: x, y1: a.y, y2: a.y + a.h}, grid);
      const t = svgElement("text", {x, y: a.y + a.h + 20, "text-anchor": "middle"}, labels);
      t.textContent = v.toFixed(xs.digits);
    }
    for (const v of ys.ticks) {
      const y = sy(v);
      svgElement("line", {x1: a.x, x2: a.x + a.w, y1: y, y2: y}, grid);
      const t = svgElement("text", {x: a.x - 8, y: y + 5, "text-anchor": "end"}, labels);
      t.textContent = v.toFixed(ys.digits).replace("-", "\u2212");
    }
    svgElement("rect", {class: "frame", x: a.x, y: a.y, width: a.w, height: a.h}, svg);
    const xTitle = svgElement("text", {class: "axis-title", id: this.prefix + "x-title", x: a.x + a.w / 2,
                                       y: this.height - 14, "text-anchor": "middle"}, svg);
    xTitle.textContent = this.xLabel;
    const yTitle = svgElement("text", {class: "axis-title", id: this.prefix + "y-title", "text-anchor": "middle",
                                       transform: `translate(20 ${a.y + a.h / 2}) rotate(-90)`},
                              svg);
    yTitle.textContent = this.yLabel;

    const clipId = this.prefix + "plot-clip";
    const clip = svgElement("clipPath", {id: clipId}, svgElement("defs", {}, svg));
    svgElement("rect", {x: a.x, y: a.y, width: a.w, height: a.h}, clip);
    if (Number.isFinite(this.marker)) {
      const x = sx(this.marker);
      svgElement("line", {class: "marker", x1: x, x2: x, y1: a.y, y2: a.y + a.h}, svg);
    }
    const traces = svgElement("g", {class: "traces", "clip-path": `url(#${clipId})`}, svg);
    for (const t of this.traces) {
      // A separation without result breaks the trace.
      let d = "";
      let pen = false;
      for (const p of t.points) {
        if (!Number.isFinite(p.y)) {
          pen = false;
          continue;
        }
        d += (pen ? "L" : "M") + sx(p.x).toFixed(2) + " " + sy(p.y).toFixed(2);
        pen = true;
      }
      svgElement("path", {class: "trace", "data-line": t.key, d, stroke: t.color}, traces);
    }
    this.drawLegend(a);
    this.hoverLayer = svgElement("g", {class: "hover"}, svg);
    this.drawHover();
  }

  drawLegend(a) {
    const shown = this.traces.filter((t) => t.points.length > 0);
    if (shown.length === 0) return;
    const legend = svgElement("g", {class: "legend"}, this.svg);
    const w = 210, h = 24 * shown.length + 10;
    svgElement("rect", {x: a.x + a.w - w - 10, y: a.y + 10, width: w, height: h}, legend);
    shown.forEach((t, i) => {
      const y = a.y + 10 + 17 + 24 * i;
      const x = a.x + a.w - w;
      svgElement("line", {x1: x, x2: x + 28, y1: y - 5, y2: y - 5, stroke: t.color}, legend);
      const label = svgElement("text", {x: x + 36, y}, legend);
      label.textContent = t.label;
    });
  }

  // The index of the separation nearest to x in each trace.
  nearest(x) {
    return this.traces.map((t) => {
      let best = null;
      for (const p of t.points) {
        if (best === null || Math.abs(p.x - x) < Math.abs(best.x - x)) best = p;
      }
      return best;
    });
  }

  hover(event) {
    if (event === null || !this.current) {
      this.hoverX = null;
    } else {
      const box = this.svg.getBoundingClientRect();
      const u = (event.clientX - box.left) / box.width * this.width;
      const {a, xs} = this.current;
      this.hoverX = u < a.x || u > a.x + a.w ? null : xs.lo + (u - a.x) / a.w * (xs.hi - xs.lo);
    }
    this.drawHover();
  }

  drawHover() {
    const layer = this.hoverLayer;
    if (!layer) return;
    while (layer.firstChild) layer.removeChild(layer.firstChild);
    if (this.hoverX === null) {
      if (this.readout) this.readout.textContent = "Point at the chart for the values.";
      return;
    }
    const {a, sx, sy} = this.current;
    const points = this.nearest(this.hoverX);
    const first = points.find((p) => p !== null);
    if (!first) return;
    const x = sx(first.x);
    svgElement("line", {x1: x, x2: x, y1: a.y, y2: a.y + a.h}, layer);
    const lines = [];
    points.forEach((p, i) => {
      if (p === null) return;
      const t = this.traces[i];
      if (Number.isFinite(p.y)) {
        svgElement("circle", {cx: sx(p.x), cy: sy(p.y), r: 4.5, fill: t.color}, layer);
      }
      if (this.describe) lines.push(this.describe(t, p));
    });
    if (this.readout) this.readout.textContent = lines.join("\n");
  }
}

if (typeof module === "object" && module.exports) module.exports = {niceTicks};
