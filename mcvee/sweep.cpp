/*
 * Maps a 1-based index on a radial line to the position of dipole 1, then to the mutual impedance
 * of the pair. Pairs of wires that are near get the converged integral, the rest the sampled rule
 * of VDIMUC. That call is not given C2, so the current table of dipole 2 must be loaded before a
 * sweep starts.
 */
#include "mcvee/sweep.h"

#include <cmath>

#include "core/constants.h"
#include "mcvee/close_in.h"
#include "mcvee/geometry.h"
#include "mcvee/impedance.h"

namespace mcvee {

// Computed from i, not accumulated, so rounding does not build up: start 0.5, step 0.25, i = 3
// gives 1.0.
float separation(const RadialLine& line, int i) {
  return static_cast<float>(i - 1) * line.step + line.start;
}

float distance_m(const RadialLine& line, float R) {
  return line.mode == 1 ? R * line.factor : line.lambda * R;
}

RVec dipole1_centre(const RadialLine& line, float R) {
  const float angle = line.phi * core::DEG_TO_RAD;
  const float d = distance_m(line, R);
  return {d * std::cos(angle), d * std::sin(angle), line.height};
}

bool separation_touches(const RadialLine& line, int i) {
  return dipoles_touch(dipole1_centre(line, separation(line, i)), line.C2, line.L, line.a, line.uA,
                       line.uB);
}

namespace {

bool near(const RadialLine& line, const RVec& C1) {
  return wires_near(C1, line.C2, line.L, line.uA, line.uB, line.NM, line.ground == 1);
}

bool too_long(const RadialLine& line) { return line.L > MAX_CLOSE_IN_WAVELENGTHS * line.lambda; }

}  // namespace

bool separation_out_of_reach(const RadialLine& line, int i) {
  return too_long(line) && near(line, dipole1_centre(line, separation(line, i)));
}

cplx separation_impedance(const RadialLine& line, int i) {
  const RVec C1 = dipole1_centre(line, separation(line, i));
  if (near(line, C1)) {
    // NaN marks a separation without a result; callers must test for it.
    if (too_long(line)) return {NAN, NAN};
    return converged_mutual(C1, line.C2, line.L, line.uA, line.uB, CURRENP.AK, line.ground == 1);
  }
  cplx Z21;
  VDIMUC(C1, line.L, line.L, line.uA, line.uB, line.NM, Z21);
  return Z21;
}

void compute_separations(const RadialLine& line, int first, int count, cplx* Z21,
                         core::Scheduler& threads) {
  // Each n writes its own element, so Z21 needs room for count values.
  threads.run(count, [&](int n) { Z21[n] = separation_impedance(line, first + n); });
}

}  // namespace mcvee
