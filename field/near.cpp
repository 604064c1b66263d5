// The reaction of two current paths that come close, on graded panels.
#include "field/near.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace field {

namespace {

// A panel is no longer than KAPPA times its distance from the nearest
// place where the integrand is nearly singular, that place's own distance
// from the path included, and no longer than half a wavelength. Each
// Gauss-Legendre panel then sees its nearest singularity at least a
// half-length beside its end. The near field cancels strongly between the
// panels about the nearest point, so the rule needs more points than such
// a pole alone would: with ORDER points a reaction of two patches 1e-4
// wavelengths apart comes out within about 1e-6 of its value on panels
// four times finer with 16 points, and within 3e-8 from 1e-3 wavelengths
// out, far below the rounding of the single precision results.
constexpr double KAPPA = 1.0;
constexpr int ORDER = 10;

// Where an integrand along a path is nearly singular: at arc length t, a
// distance delta off the path.
struct Centre {
  double t;
  double delta;
};

// The few centres of one integral: at most three places, each with its
// copies one turn either way on a circle.
struct Centres {
  std::array<Centre, 9> c{};
  int n = 0;
  const Centre* begin() const { return c.data(); }
  const Centre* end() const { return c.data() + n; }
};

DVec sub(const DVec& a, const DVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const DVec& a, const DVec& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
double norm(const DVec& a) { return std::sqrt(dot(a, a)); }

// The angle of (x, y), from additions, products, quotients and square
// roots alone: Newton's method on sin(phi) x - cos(phi) y = 0 from a start
// within a few degrees.
double angle_of(double x, double y) {
  const double r = std::sqrt(x * x + y * y);
  if (r == 0.0) return 0.0;
  const double cx = x / r, cy = y / r;
  // Start from the nearest of eight directions, corrected to first order.
  double phi = 0.0, best = -2.0;
  for (int i = 0; i < 8; ++i) {
    double s, c;
    sin_cos_double(i * (PI_D / 4.0), s, c);
    const double along = c * cx + s * cy;
    if (along > best) {
      best = along;
      phi = i * (PI_D / 4.0);
    }
  }
  for (int iter = 0; iter < 6; ++iter) {
    double s, c;
    sin_cos_double(phi, s, c);
    const double f = s * cx - c * cy;
    const double df = c * cx + s * cy;
    phi -= f / df;
  }
  return phi < 0.0 ? phi + 2.0 * PI_D : phi;
}

// Gauss-Legendre nodes and weights of ORDER points, formed once.
struct Rule {
  std::vector<double> x, w;
  Rule() { gauss_legendre_rule(ORDER, x, w); }
};
const Rule& rule() {
  static const Rule r;
  return r;
}

// Calls panel(a, b) for consecutive panels from 0 to length, graded
// towards the centres, none longer than max_panel.
template <class Panel>
void graded_panels(double length, const Centres& centres, double max_panel, Panel&& panel) {
  double t = 0.0;
  while (t < length) {
    double h = max_panel;
    for (const Centre& c : centres) {
      const double hc =
          c.t <= t ? KAPPA * (c.delta + (t - c.t))
                   : std::max(KAPPA * c.delta, KAPPA * (c.delta + (c.t - t)) / (1.0 + KAPPA));
      h = std::min(h, hc);
    }
    const double end = t + h >= length ? length : t + h;
    panel(t, end);
    t = end;
  }
}

// Integrand f(t) over [0, length] with the rule on every panel, added into
// the accumulator by add(weight, t).
template <class Add>
void integrate(double length, const Centres& centres, double max_panel, Add&& add) {
  const Rule& r = rule();
  graded_panels(length, centres, max_panel, [&](double a, double b) {
    const double half = 0.5 * (b - a), mid = 0.5 * (a + b);
    for (int i = 0; i < ORDER; ++i) add(half * r.w[i], mid + half * r.x[i]);
  });
}

// A centre at t, and for a circle its copies one turn either way, so that
// the grading wraps round.
void add_centre(const Path& p, double t, double delta, Centres& out) {
  // A floor keeps the panels finite; paths that touch are not integrated.
  const double d = std::max(delta, 1e-12 * p.length);
  out.c[out.n++] = {t, d};
  if (p.shape == Path::Shape::CIRCLE) {
    out.c[out.n++] = {t - p.length, d};
    out.c[out.n++] = {t + p.length, d};
  }
}

double max_panel(double k) { return PI_D / k; }

DVec scaled(const DVec& v, double f) { return {v[0] * f, v[1] * f, v[2] * f}; }

void require_same_shapes(const Path& a, const Path& b) {
  if (a.shape != b.shape) {
    throw std::invalid_argument("near paths: a segment and a circle are not supported together");
  }
  if (a.shape == Path::Shape::CIRCLE && a.origin[2] != b.origin[2]) {
    throw std::invalid_argument("near paths: circles must lie in the same plane");
  }
}

}  // namespace

DVec Path::point(double t) const {
  if (shape == Shape::SEGMENT) {
    return {origin[0] + t * axis[0], origin[1] + t * axis[1], origin[2] + t * axis[2]};
  }
  double s, c;
  sin_cos_double(t / radius, s, c);
  return {origin[0] + radius * c, origin[1] + radius * s, origin[2]};
}

double Path::nearest(const DVec& P, double& distance) const {
  double t = 0.0;
  if (shape == Shape::SEGMENT) {
    t = std::clamp(dot(sub(P, origin), axis), 0.0, length);
  } else {
    t = radius * angle_of(P[0] - origin[0], P[1] - origin[1]);
  }
  distance = norm(sub(P, point(t)));
  return t;
}

double path_distance(const Path& a, const Path& b) {
  require_same_shapes(a, b);
  if (a.shape == Path::Shape::SEGMENT) {
    double s, t;
    return segment_distance(a.origin, scaled(a.axis, a.length), b.origin, scaled(b.axis, b.length),
                            s, t);
  }
  const double d = std::hypot(a.origin[0] - b.origin[0], a.origin[1] - b.origin[1]);
  return std::max({0.0, d - a.radius - b.radius, std::fabs(a.radius - b.radius) - d});
}

double segment_distance(const DVec& p0, const DVec& d0, const DVec& p1, const DVec& d1, double& s,
                        double& t) {
  const DVec r = sub(p0, p1);
  const double a = dot(d0, d0), e = dot(d1, d1), f = dot(d1, r), c = dot(d0, r), b = dot(d0, d1);
  const double denom = a * e - b * b;
  s = denom > 1e-12 * a * e ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
  t = (b * s + f) / e;
  if (t < 0.0) {
    t = 0.0;
    s = std::clamp(-c / a, 0.0, 1.0);
  } else if (t > 1.0) {
    t = 1.0;
    s = std::clamp((b - c) / a, 0.0, 1.0);
  }
  DVec gap;
  for (int i = 0; i < 3; ++i) gap[i] = (p0[i] + s * d0[i]) - (p1[i] + t * d1[i]);
  return norm(gap);
}

ZVec path_field(const Path& src, const DVec& P, double k) {
  double delta = 0.0;
  const double t0 = src.nearest(P, delta);
  Centres centres;
  add_centre(src, t0, delta, centres);
  ZVec sum{};
  integrate(src.length, centres, max_panel(k), [&](double w, double t) {
    ZVec g;
    dyadic_double(sub(P, src.point(t)), k, src.current(src, t), g);
    for (int c = 0; c < 3; ++c) sum[c] += w * g[c];
  });
  return sum;
}

std::complex<double> path_reaction(const Path& obs, const Path& src, double k) {
  require_same_shapes(obs, src);
  // Paths that meet have no finite reaction.
  if (!(path_distance(obs, src) > 0.0)) return {NAN, NAN};
  Centres centres;
  double delta = 0.0;
  if (src.shape == Path::Shape::SEGMENT) {
    // The ends of the source, and the closest pair of the two segments.
    for (double t : {0.0, src.length}) {
      const double s = obs.nearest(src.point(t), delta);
      add_centre(obs, s, delta, centres);
    }
    double s, t;
    delta = segment_distance(obs.origin, scaled(obs.axis, obs.length), src.origin,
                             scaled(src.axis, src.length), s, t);
    add_centre(obs, s * obs.length, delta, centres);
  } else {
    // The point of the observation circle nearest to the source circle:
    // the one nearest to its centre, or, inside it, the farthest.
    const DVec off = sub(obs.origin, src.origin);
    const bool inside = norm(off) + obs.radius <= src.radius;
    const DVec target =
        inside ? DVec{obs.origin[0] + off[0], obs.origin[1] + off[1], obs.origin[2]} : src.origin;
    const double s = obs.nearest(target, delta);
    add_centre(obs, s, path_distance(obs, src), centres);
  }
  std::complex<double> total = 0.0;
  integrate(obs.length, centres, max_panel(k), [&](double w, double t) {
    const ZVec J = path_field(src, obs.point(t), k);
    const ZVec V = obs.current(obs, t);
    total += w * ((V[0] * J[0] + V[1] * J[1]) + V[2] * J[2]);
  });
  return total;
}

void dyadic_double(const DVec& u, double k, const ZVec& V, ZVec& w) {
  using cd = std::complex<double>;
  const double s = dot(u, u);
  const double d = std::sqrt(s);
  const double kd = k * d;
  double sn, cs;
  sin_cos_double(kd, sn, cs);
  // g = e^{-jkd} / (4 pi d); f = g (1/(kd)^2 + j/(kd)).
  const double gm = 1.0 / (4.0 * PI_D * d);
  const cd g(cs * gm, -sn * gm);
  const double q = 1.0 / kd;
  const cd f = g * cd(q * q, q);
  // G V = g (V - p) + f (3 p - V), p the part of V along u: near a path
  // the two large near-field terms cancel, and 3 p - V keeps that
  // cancellation in quantities of the size of V.
  const cd along = ((u[0] * V[0] + u[1] * V[1]) + u[2] * V[2]) * (1.0 / s);
  for (int c = 0; c < 3; ++c) {
    const cd p = along * u[c];
    w[c] = g * (V[c] - p) + f * (3.0 * p - V[c]);
  }
}

void sin_cos_double(double x, double& s, double& c) {
  // x = n pi/2 + r, |r| <= pi/4: pi/2 in three parts, the first two of 33
  // bits so that n times them is exact.
  constexpr double TWO_OVER_PI = 6.36619772367581382433e-01;
  constexpr double PIO2_1 = 1.57079632673412561417e+00;
  constexpr double PIO2_2 = 6.07710050630396597660e-11;
  constexpr double PIO2_3 = 2.02226624871116645580e-21;
  const double n = std::floor(x * TWO_OVER_PI + 0.5);
  const double r = ((x - n * PIO2_1) - n * PIO2_2) - n * PIO2_3;
  const double z = r * r;
  // Taylor series to the terms of r^19 and r^18, below 1e-18 at pi/4, in
  // Horner's form from the highest term.
  constexpr double SIN_TERMS[] = {-1.0 / 121645100408832000.0,
                                  1.0 / 355687428096000.0,
                                  -1.0 / 1307674368000.0,
                                  1.0 / 6227020800.0,
                                  -1.0 / 39916800.0,
                                  1.0 / 362880.0,
                                  -1.0 / 5040.0,
                                  1.0 / 120.0,
                                  -1.0 / 6.0};
  constexpr double COS_TERMS[] = {
      -1.0 / 6402373705728000.0, 1.0 / 20922789888000.0, -1.0 / 87178291200.0, 1.0 / 479001600.0,
      -1.0 / 3628800.0,          1.0 / 40320.0,          -1.0 / 720.0,         1.0 / 24.0};
  double ps = 0.0, pc = 0.0;
  for (double t : SIN_TERMS) ps = ps * z + t;
  for (double t : COS_TERMS) pc = pc * z + t;
  const double sr = r + (r * z) * ps;
  const double cr = 1.0 + z * (z * pc - 0.5);
  const long q = static_cast<long>(n) & 3;
  switch (q) {
    case 0:
      s = sr;
      c = cr;
      break;
    case 1:
      s = cr;
      c = -sr;
      break;
    case 2:
      s = -sr;
      c = -cr;
      break;
    default:
      s = -cr;
      c = sr;
      break;
  }
}

void gauss_legendre_rule(int n, std::vector<double>& x, std::vector<double>& w) {
  // Legendre polynomial P_n and its derivative at z by the three-term
  // recurrence; Newton's method on P_n from Tricomi's start, whose cosine
  // is our own, so the nodes are the same everywhere.
  auto legendre = [n](double z, double& P, double& dP) {
    double p0 = 1.0, p1 = z;
    for (int m = 2; m <= n; ++m) {
      const double p2 = ((2.0 * m - 1.0) * z * p1 - (m - 1.0) * p0) / m;
      p0 = p1;
      p1 = p2;
    }
    P = p1;
    dP = n * (z * p1 - p0) / (z * z - 1.0);
  };
  x.assign(n, 0.0);
  w.assign(n, 0.0);
  for (int i = 0; i < (n + 1) / 2; ++i) {
    double sn, z;
    sin_cos_double(PI_D * (i + 0.75) / (n + 0.5), sn, z);
    double P = 0.0, dP = 1.0;
    for (int iter = 0; iter < 100; ++iter) {
      legendre(z, P, dP);
      const double dz = P / dP;
      z -= dz;
      if (std::fabs(dz) < 1e-15) break;
    }
    legendre(z, P, dP);
    x[i] = -z;
    x[n - 1 - i] = z;
    w[i] = w[n - 1 - i] = 2.0 / ((1.0 - z * z) * dP * dP);
  }
}

}  // namespace field
