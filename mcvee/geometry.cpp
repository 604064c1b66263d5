/*
 * Tests wire clearances by treating a dipole as two straight segments of length L/2 that leave its
 * centre along uA and uB. Both dipoles share these directions, so the axis distance is the least
 * over four arm pairs, and the touch test compares it with the wire thickness. Distances are
 * worked in double from float input.
 */
#include "mcvee/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mcvee {

namespace {

using D3 = std::array<double, 3>;

D3 sub(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Shortest distance between the segments p0 + s d0 and p1 + t d1, s and t
// in [0, 1]: the closest pair of the two lines, clamped to the segments.
double segment_distance(const D3& p0, const D3& d0, const D3& p1, const D3& d1) {
  const D3 r = sub(p0, p1);
  const double a = dot(d0, d0), e = dot(d1, d1), f = dot(d1, r), c = dot(d0, r), b = dot(d0, d1);
  const double denom = a * e - b * b;
  // Parallel segments have no unique closest pair, so s starts at 0 and the clamping of t below
  // corrects it. The limit scales with a * e, which must not be zero.
  double s = denom > 1e-12 * a * e ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
  double t = (b * s + f) / e;
  // Once t is held at an end, the old s is no longer nearest and is solved again for that end.
  if (t < 0.0) {
    t = 0.0;
    s = std::clamp(-c / a, 0.0, 1.0);
  } else if (t > 1.0) {
    t = 1.0;
    s = std::clamp((b - c) / a, 0.0, 1.0);
  }
  D3 gap;
  for (int i = 0; i < 3; ++i) gap[i] = (p0[i] + s * d0[i]) - (p1[i] + t * d1[i]);
  return std::sqrt(dot(gap, gap));
}

D3 arm(const RVec& u, float L) {
  const double h = 0.5 * L;
  return {h * u[0], h * u[1], h * u[2]};
}

}  // namespace

double axis_distance(const RVec& C1, const RVec& C2, float L, const RVec& uA, const RVec& uB) {
  const D3 c1 = {C1[0], C1[1], C1[2]}, c2 = {C2[0], C2[1], C2[2]};
  const D3 arms[2] = {arm(uA, L), arm(uB, L)};
  double d = INFINITY;
  for (const D3& a1 : arms) {
    for (const D3& a2 : arms) d = std::min(d, segment_distance(c1, a1, c2, a2));
  }
  return d;
}

bool dipoles_touch(const RVec& C1, const RVec& C2, float L, float a, const RVec& uA,
                   const RVec& uB) {
  return axis_distance(C1, C2, L, uA, uB) <= 2.0 * a;
}

float lowest_point(const RVec& C, float L, const RVec& uA, const RVec& uB) {
  // The 0 stands for the centre, which is lowest when both arms rise.
  return C[2] + std::min({0.0f, 0.5f * L * uA[2], 0.5f * L * uB[2]});
}

}  // namespace mcvee
