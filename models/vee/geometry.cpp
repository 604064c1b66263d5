/*
 * Treats each Vee dipole as two straight arms leaving its centre, takes the smallest of the four
 * arm-to-arm distances between two dipoles, and compares it with the wire diameter to tell whether
 * they touch.
 */
#include "vee/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "field/near.h"

namespace mcvee {

namespace {

using D3 = field::DVec;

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
    for (const D3& a2 : arms) {
      double s, t;
      d = std::min(d, field::segment_distance(c1, a1, c2, a2, s, t));
    }
  }
  return d;
}

bool dipoles_touch(const RVec& C1, const RVec& C2, float L, float a, const RVec& uA,
                   const RVec& uB) {
  return axis_distance(C1, C2, L, uA, uB) <= 2.0 * a;
}

float lowest_point(const RVec& C, float L, const RVec& uA, const RVec& uB) {
  // The zero stands for the feed, the lowest point when both arms rise.
  return C[2] + std::min({0.0f, 0.5f * L * uA[2], 0.5f * L * uB[2]});
}

}  // namespace mcvee
