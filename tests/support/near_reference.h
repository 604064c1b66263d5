// An independent converged reference for the reaction of two current paths
// that come close: the double integral over both paths of
// V_obs . G(P - R) . V_src, G = (I + grad grad / k^2) e^{-jkd} / (4 pi d),
// for straight segments and whole circles.
//
// Each integral is cut where its integrand is nearly singular (the inner
// one at the foot of the field point on the source path, the outer one
// where the observation path passes closest to an end of the source
// segment, or at the point of contact of two circles) and every piece is
// taken by the tanh-sinh (double exponential) rule, whose points crowd
// towards both ends of the piece doubly exponentially: a near singularity
// at a piece's end is resolved whatever the gap, with no grading of our
// own. The rule's error falls as exp(-c / h): each halving of the step
// squares it, so a value has converged far beyond its change from the
// step before.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace testsupport {

using rcd = std::complex<double>;
using RV3 = std::array<double, 3>;
using RC3 = std::array<rcd, 3>;

inline constexpr double REF_PI = 3.14159265358979323846;

struct RefPath {
  bool circle = false;
  RV3 start{};          // a segment's first point; a circle's centre
  RV3 dir{};            // a segment's unit direction
  double radius = 0.0;  // a circle's radius, in the plane z = start[2]
  double angle0 = 0.0;  // where a circle's arc length starts, counter-clockwise
  double length = 0.0;
  std::function<RC3(double t)> current;

  RV3 at(double t) const {
    if (!circle) return {start[0] + t * dir[0], start[1] + t * dir[1], start[2] + t * dir[2]};
    const double phi = angle0 + t / radius;
    return {start[0] + radius * std::cos(phi), start[1] + radius * std::sin(phi), start[2]};
  }
  // Arc length of the point nearest to P.
  double foot(const RV3& P) const {
    if (!circle) {
      const double s =
          (P[0] - start[0]) * dir[0] + (P[1] - start[1]) * dir[1] + (P[2] - start[2]) * dir[2];
      return std::clamp(s, 0.0, length);
    }
    double phi = std::atan2(P[1] - start[1], P[0] - start[0]) - angle0;
    while (phi < 0) phi += 2 * REF_PI;
    while (phi >= 2 * REF_PI) phi -= 2 * REF_PI;
    return phi * radius;
  }
};

// The tanh-sinh rule at step h over [a, b]: x = a + (b - a) / (1 + e^{-2 s}),
// s = (pi / 2) sinh(t), t = j h for |t| <= 3, the distance from each end
// formed directly so that points next to it keep their precision. Calls
// add(x, weight) for every point.
template <class Add>
void tanh_sinh(double a, double b, double h, Add&& add) {
  const double len = b - a;
  if (!(len > 0)) return;
  // At |t| = 3 the points lie within 1e-13 of the piece's length from its
  // ends, and their weights are as small.
  const int n = static_cast<int>(3.0 / h);
  for (int j = -n; j <= n; ++j) {
    const double t = j * h;
    const double s = 0.5 * REF_PI * std::sinh(t);
    const double e = std::exp(-2.0 * std::fabs(s));
    const double near_end = len * e / (1.0 + e);  // distance from the nearer end
    const double ch = std::cosh(s);
    const double w = len * h * 0.5 * REF_PI * std::cosh(t) / (2.0 * ch * ch);
    if (w > 0.0) add(s < 0 ? a + near_end : b - near_end, w);
  }
}

// The same over [0, length] cut at the given points.
template <class Add>
void tanh_sinh_pieces(double length, std::vector<double> cuts, double h, Add&& add) {
  cuts.push_back(0.0);
  cuts.push_back(length);
  std::sort(cuts.begin(), cuts.end());
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) tanh_sinh(cuts[i], cuts[i + 1], h, add);
}

// G(u) V written out from the dyadic's two factors.
inline RC3 ref_dyadic(const RV3& u, double k, const RC3& V) {
  const double d = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  const double kd = k * d;
  const rcd g = std::exp(rcd(0, -kd)) / (4 * REF_PI * d);
  const rcd fi = rcd(1 - 1 / (kd * kd), -1 / kd);  // factor of I
  const rcd fp = rcd(3 / (kd * kd) - 1, 3 / kd);   // factor of u u^T
  const rcd along = (u[0] * V[0] + u[1] * V[1] + u[2] * V[2]) / d;
  RC3 w;
  for (int c = 0; c < 3; ++c) w[c] = g * (fi * V[c] + fp * along * (u[c] / d));
  return w;
}

// The field at P of the source current, cut at the foot of P.
inline RC3 ref_field(const RefPath& src, const RV3& P, double k, double h) {
  RC3 sum{};
  tanh_sinh_pieces(src.length, {src.foot(P)}, h, [&](double t, double w) {
    const RV3 R = src.at(t);
    const RC3 g = ref_dyadic({P[0] - R[0], P[1] - R[1], P[2] - R[2]}, k, src.current(t));
    for (int c = 0; c < 3; ++c) sum[c] += w * g[c];
  });
  return sum;
}

// The reaction at step h, the outer integral cut where the observation path
// passes closest to the ends of a source segment. (In the geometries of the
// tests the closest approach of two segments lies at such a point, and a
// circle's arc length starts at its point of contact.)
inline rcd ref_reaction_at(const RefPath& obs, const RefPath& src, double k, double h) {
  std::vector<double> cuts;
  if (!src.circle) {
    for (double t : {0.0, src.length}) cuts.push_back(obs.foot(src.at(t)));
  }
  rcd sum = 0;
  tanh_sinh_pieces(obs.length, cuts, h, [&](double t, double w) {
    const RC3 J = ref_field(src, obs.at(t), k, h);
    const RC3 V = obs.current(t);
    sum += w * (V[0] * J[0] + V[1] * J[1] + V[2] * J[2]);
  });
  return sum;
}

// The converged reaction of every pair of paths, each pair's step halved
// from 1/6 until its value changes by less than 1e-8 of itself (1/96 at
// most); `change` adds up the last changes.
struct RefValue {
  rcd value;
  double change;
};
inline RefValue ref_reaction(const std::vector<RefPath>& obs, const std::vector<RefPath>& src,
                             double k) {
  RefValue total{0.0, 0.0};
  for (const RefPath& o : obs) {
    for (const RefPath& s : src) {
      double h = 1.0 / 6;
      rcd previous = ref_reaction_at(o, s, k, h);
      for (;;) {
        h /= 2;
        const rcd v = ref_reaction_at(o, s, k, h);
        const double change = std::abs(v - previous);
        previous = v;
        if (change <= 1e-8 * std::abs(v) || h < 1.0 / 96) {
          total.value += v;
          total.change += change;
          break;
        }
      }
    }
  }
  return total;
}

}  // namespace testsupport
