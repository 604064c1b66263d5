// The scan page of mcarray, drawn through the plot library: abs Gamma, its
// dB or the active VSWR against theta for the centre, an edge and a corner
// element, the E plane solid and the H plane dashed on one frame, with a
// legend; on a grid, dotted lines where a grating lobe enters each plane.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "io/io.h"
#include "mcarray/page.h"
#include "mcarray/run.h"
#include "mcarray/table.h"
#include "plot/axes.h"
#include "plot/curves.h"
#include "plot/device.h"
#include "plot/state.h"
#include "plot/svg.h"
#include "plot/titles.h"

namespace mcarray {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double WAVELENGTH_GHZ_M = 0.2997925;
// The frame, inches, with room right of it for the legend.
constexpr float LEFT = 1.5f, BOTTOM = 1.2f, RIGHT = 8.7f, TOP = 6.0f;
constexpr int E_PATTERN = 1, H_PATTERN = 2, ONSET_PATTERN = 4;
constexpr int ONSET_PEN = 8;

struct Pick {
  int m;
  std::string name;
  int pen;
};

// The centre, an edge and a corner element (a line: its centre and an
// end); on a list, the element nearest the centroid, the one nearest the
// middle of the lowest side, the one farthest out. Each element once.
std::vector<Pick> picks(const Job& job, const mc::Array& a) {
  std::vector<Pick> p;
  auto add = [&](int m, const char* name, int pen) {
    for (const Pick& q : p) {
      if (q.m == m) return;
    }
    p.push_back({m, name, pen});
  };
  if (job.grid) {
    const int nx = job.g.nx, ny = job.g.ny;
    add(nx / 2 + nx * (ny / 2), "centre", 4);
    if (nx == 1 || ny == 1) {
      add(0, "end", 2);
    } else {
      add(nx / 2, "edge", 3);
      add(0, "corner", 2);
    }
    return p;
  }
  const std::vector<mc::Position>& q = a.positions();
  double cx = 0.0, cy = 0.0, y0 = INFINITY;
  for (const mc::Position& r : q) {
    cx += r.x_m / q.size();
    cy += r.y_m / q.size();
    y0 = std::min(y0, r.y_m);
  }
  auto nearest = [&](double x, double y, bool far) {
    int best = 0;
    for (int m = 1; m < static_cast<int>(q.size()); ++m) {
      const double d = std::hypot(q[m].x_m - x, q[m].y_m - y);
      const double b = std::hypot(q[best].x_m - x, q[best].y_m - y);
      if (far ? d > b : d < b) best = m;
    }
    return best;
  };
  add(nearest(cx, cy, false), "centre", 4);
  add(nearest(cx, y0, false), "edge", 3);
  add(nearest(cx, cy, true), "corner", 2);
  return p;
}

double value(const std::string& q, const mc::ScanResult& r, int d, int m) {
  if (q == "vswr") return r.vswr(d, m);
  if (q == "gamma_db") return r.gamma_db(d, m);
  return std::abs(r.gamma[r.at(d, m)]);
}

struct Axis {
  float start = 0.0f, inc = 1.0f, stop = 1.0f;
};

Axis theta_axis(const std::vector<double>& t) {
  const double span = std::max(t.back() - t.front(), 1e-6);
  const double inc = span >= 60.0 ? 15.0 : span >= 30.0 ? 10.0 : increment(span);
  return {static_cast<float>(std::floor(t.front() / inc) * inc), static_cast<float>(inc),
          static_cast<float>(std::ceil(t.back() / inc) * inc)};
}

// Round limits around the values: abs Gamma from 0; the VSWR from 1 to 2,
// 3, 5 or 10 (higher values at the top edge); dB from a multiple of 10 (not
// below -60) to one of 5.
Axis value_axis(const std::string& q, const std::vector<double>& v) {
  double lo = INFINITY, hi = -INFINITY;
  for (double x : v) {
    if (std::isfinite(x)) lo = std::min(lo, x), hi = std::max(hi, x);
  }
  if (!std::isfinite(lo)) lo = hi = 0.0;
  if (q == "gamma_db") {
    lo = std::max(-60.0, std::floor(lo / 10.0) * 10.0);
    hi = std::max(lo + 10.0, std::ceil(hi / 5.0) * 5.0);
    return {static_cast<float>(lo), hi - lo > 30.0 ? 10.0f : 5.0f, static_cast<float>(hi)};
  }
  if (q == "vswr") {
    for (const Axis& a : {Axis{1.0f, 0.2f, 2.0f}, Axis{1.0f, 0.5f, 3.0f}, Axis{1.0f, 0.5f, 5.0f}}) {
      if (hi <= a.stop) return a;
    }
    return {1.0f, 1.0f, 10.0f};
  }
  hi = std::max(hi, 0.1);
  const double inc = increment(hi);
  return {0.0f, static_cast<float>(inc), static_cast<float>(std::ceil(hi / inc) * inc)};
}

// Where a grating lobe enters the plane phi as theta grows from 0 each way
// (degrees), on a grid: the least abs theta at which a Floquet mode other
// than the beam's, k (u, v) + p b1 + q b2, becomes visible. None where one
// is visible from broadside on, or on a list.
std::vector<double> grating_onsets(const Job& job, double phi, double lambda, const Axis& x) {
  std::vector<double> out;
  if (!job.grid) return out;
  const double k = 2.0 * PI / lambda, dx = job.g.dx_m, dy = job.g.dy_m, s = job.g.row_offset_m;
  std::vector<std::array<double, 2>> b;  // the reciprocal lattice's basis
  if (job.g.nx > 1 && job.g.ny > 1) {
    b = {{{2 * PI / dx, -2 * PI * s / (dx * dy)}}, {{0.0, 2 * PI / dy}}};
  } else if (job.g.nx > 1) {
    b = {{{2 * PI / dx, 0.0}}};
  } else if (job.g.ny > 1 && s == 0.0) {
    b = {{{0.0, 2 * PI / dy}}};
  }
  if (b.empty()) return out;
  auto visible = [&](double theta) {
    const double u = k * std::sin(theta * PI / 180) * std::cos(phi * PI / 180);
    const double v = k * std::sin(theta * PI / 180) * std::sin(phi * PI / 180);
    for (int p = -4; p <= 4; ++p) {
      for (int q = b.size() > 1 ? -4 : 0; q <= (b.size() > 1 ? 4 : 0); ++q) {
        if (p == 0 && q == 0) continue;
        const double gx = p * b[0][0] + (b.size() > 1 ? q * b[1][0] : 0.0);
        const double gy = p * b[0][1] + (b.size() > 1 ? q * b[1][1] : 0.0);
        if (std::hypot(u + gx, v + gy) <= k) return true;
      }
    }
    return false;
  };
  if (visible(0.0)) return out;
  for (double sign : {1.0, -1.0}) {
    for (double t = 0.01; t <= 90.0; t += 0.01) {
      if (!visible(sign * t)) continue;
      if (sign * t >= x.start && sign * t <= x.stop) out.push_back(sign * t);
      break;
    }
  }
  return out;
}

struct Page {
  std::unique_ptr<plot::CurveWork> work = std::make_unique<plot::CurveWork>();
  Axis x, y;
  int trace = 0;
};

// One trace, kept inside the frame, and its legend entry.
void trace(Page& pg, const std::vector<float>& X, std::vector<float> Y, int pen, int pattern,
           const std::string& upper, const std::string& lower) {
  for (float& v : Y) v = std::clamp(v, pg.y.start, pg.y.stop);
  plot::PlotIf& P = plot::PLOTIF;
  plot::PPEN(pen);
  P.PATINC = pattern == 1 ? 0.0f : 0.05f;
  plot::RAPLC(*pg.work, X.data(), Y.data(), static_cast<int>(X.size()), pg.x.start, pg.y.start,
              pg.x.stop, pg.y.stop, 1, pattern);
  P.PATINC = 0.05f;
  plot::TRACEL(++pg.trace, pattern, upper.substr(0, plot::UPPER_LABEL_WIDTH),
               lower.substr(0, plot::LOWER_LABEL_WIDTH));
}

void frame_and_axes(const Page& pg, const std::string& quantity) {
  plot::PPEN(1);
  plot::GRIDL(pg.x.inc, pg.y.inc, pg.x.start, pg.y.start, pg.x.stop, pg.y.stop, 1);
  plot::XSCALE(pg.x.start, pg.x.inc, pg.x.stop);
  plot::YSCALE(pg.y.start, pg.y.inc, pg.y.stop);
  plot::GRDLB(pg.x.inc, pg.y.inc, pg.x.start, pg.y.start, pg.x.stop, pg.y.stop, 1.0f, 1.0f);
  plot::XNAME("theta (deg)", 11);
  const std::string y = quantity == "vswr"       ? "active VSWR"
                        : quantity == "gamma_db" ? "abs Gamma (dB)"
                                                 : "abs Gamma";
  plot::YNAME(y, static_cast<int>(y.size()));
}

// The planes the page draws: the E plane (phi along the elements' axis)
// and the H plane (across it), where the scan has them.
struct Plane {
  const char* name;
  double phi;
  int index;  // of the scan's phi
  int pattern;
};

std::vector<Plane> planes(const Job& job) {
  const double o = job.orientations.empty() ? 0.0 : job.orientations[0];
  std::vector<Plane> out;
  const Plane wanted[2] = {{"E", o, -1, E_PATTERN}, {"H", o + 90.0, -1, H_PATTERN}};
  for (Plane p : wanted) {
    for (std::size_t i = 0; i < job.scan.phi_deg.size(); ++i) {
      if (std::fmod(std::fabs(job.scan.phi_deg[i] - p.phi), 360.0) == 0.0) {
        p.index = static_cast<int>(i);
        p.phi = job.scan.phi_deg[i];
        out.push_back(p);
        break;
      }
    }
  }
  return out;
}

// The page titles above the frame, as the plot dialogue places them: what
// is plotted and how the array is driven, larger, then the array.
void titles(const Job& job, const mc::Array& a, const mc::ScanResult& r) {
  plot::PlotIf& P = plot::PLOTIF;
  const std::string quantity = job.scan.quantity == "vswr"       ? "Active VSWR"
                               : job.scan.quantity == "gamma_db" ? "abs Gamma (dB)"
                                                                 : "abs Gamma";
  const std::string drive = drive_text(r);
  const std::string ref = job.scan.reference.conjugate
                              ? "conjugate reference"
                              : number(job.scan.reference.z0_ohm) + " ohm reference";
  const float x = P.XFRMIN + P.CHWID, y = P.YFRMAX + P.CHHGT / 3.0f;
  plot::PPEN(1);
  label(x, y, array_words(job, a, r.frequency_ghz));
  const float w = P.CHWID, h = P.CHHGT;
  plot::LTSIZE(1.5f * w, 1.5f * h);
  label(x, y + h, quantity + ", " + drive + ", " + ref);
  plot::LTSIZE(w, h);
}

}  // namespace

std::string array_words(const Job& job, const mc::Array& a, double f_ghz) {
  std::string t = std::to_string(a.size()) + " " + mc::element_kind(a.element()) + " elements, ";
  // A polarized patch is scanned at the feed of its network.
  std::visit(
      [&](const auto& e) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(e)>, mc::VeeElement>) {
          if (e.polarization != 0.0) t += "fed with polarization " + number(e.polarization) + ", ";
        }
      },
      a.element());
  t += number(f_ghz) + " GHz: ";
  if (!job.grid) return t + a.layout_text();
  // Spacings in wavelengths, as an array designer reads them, to 4 digits.
  const double lambda = WAVELENGTH_GHZ_M / f_ghz;
  auto w = [&](double v) { return number(std::round(v / lambda * 1e4) / 1e4); };
  t += "grid " + std::to_string(job.g.nx) + " x " + std::to_string(job.g.ny) + ", dx " +
       w(job.g.dx_m) + ", dy " + w(job.g.dy_m);
  if (job.g.row_offset_m != 0.0) t += ", row offset " + w(job.g.row_offset_m);
  return t + " wavelength";
}

void draw_scan(const std::string& name, const Job& job, const mc::Array& a,
               const mc::ScanResult& r) {
  const std::vector<double>& theta = job.scan.theta_deg;
  const int T = static_cast<int>(theta.size());
  const std::vector<Plane> drawn = planes(job);
  const std::vector<Pick> chosen = picks(job, a);
  Page pg;
  pg.x = theta_axis(theta);
  std::vector<double> all;
  for (const Plane& p : drawn) {
    for (const Pick& c : chosen) {
      for (int i = 0; i < T; ++i) all.push_back(value(job.scan.quantity, r, p.index * T + i, c.m));
    }
  }
  pg.y = value_axis(job.scan.quantity, all);
  const std::vector<float> X(theta.begin(), theta.end());

  plot::svg_enable(true);
  plot::PINITF(2, name);
  plot::PlotIf& P = plot::PLOTIF;
  P.XFRMIN = LEFT;
  P.YFRMIN = BOTTOM;
  P.XFRMAX = RIGHT;
  P.YFRMAX = TOP;
  for (const Plane& p : drawn) {
    for (const Pick& c : chosen) {
      std::vector<float> Y(T);
      for (int i = 0; i < T; ++i) {
        Y[i] = static_cast<float>(value(job.scan.quantity, r, p.index * T + i, c.m));
      }
      trace(pg, X, Y, c.pen, p.pattern, c.name + " " + p.name + " plane",
            "element " + std::to_string(c.m + 1));
    }
  }
  const double lambda = WAVELENGTH_GHZ_M / r.frequency_ghz;
  for (const Plane& p : drawn) {
    for (double t : grating_onsets(job, p.phi, lambda, pg.x)) {
      const std::vector<float> at = {static_cast<float>(t), static_cast<float>(t)};
      trace(pg, at, {pg.y.start, pg.y.stop}, ONSET_PEN, ONSET_PATTERN,
            std::string("grating lobe ") + p.name, "enters at " + number(std::round(t * 10) / 10));
    }
  }
  frame_and_axes(pg, job.scan.quantity);
  titles(job, a, r);
  plot::svg_end_page();
  io::close(io::PLOT_FILE);
}

}  // namespace mcarray
