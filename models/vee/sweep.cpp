/*
 * Turns a separation along a radial line into a centre for dipole 1, and that centre into a touch
 * test or a mutual impedance. The forms taking an index or a distance convert down to a centre,
 * and centre_impedance then picks the method: the converged integral close in, the table sum
 * elsewhere. The batch call shares the line and the table between its jobs, which only read them.
 */
#include "vee/sweep.h"

#include <cmath>

#include "core/constants.h"
#include "vee/close_in.h"
#include "vee/geometry.h"
#include "vee/impedance.h"

namespace mcvee {

float separation(const RadialLine& line, int i) {
  return static_cast<float>(i - 1) * line.step + line.start;
}

float distance_m(const RadialLine& line, float R) {
  return line.mode == 1 ? R * line.factor : line.lambda * R;
}

RVec centre_at(const RadialLine& line, float d) {
  const float angle = line.phi * core::DEG_TO_RAD;
  return {d * std::cos(angle), d * std::sin(angle), line.height};
}

RVec dipole1_centre(const RadialLine& line, float R) {
  return centre_at(line, distance_m(line, R));
}

bool distance_touches(const RadialLine& line, float d) {
  return dipoles_touch(centre_at(line, d), line.C2, line.L, line.a, line.uA, line.uB);
}

bool separation_touches(const RadialLine& line, int i) {
  return distance_touches(line, distance_m(line, separation(line, i)));
}

namespace {

bool near(const RadialLine& line, const RVec& C1) {
  return wires_near(C1, line.C2, line.L, line.uA, line.uB, line.NM, line.ground == 1);
}

bool too_long(const RadialLine& line) { return line.L > MAX_CLOSE_IN_WAVELENGTHS * line.lambda; }

}  // namespace

bool distance_out_of_reach(const RadialLine& line, float d) {
  return too_long(line) && near(line, centre_at(line, d));
}

cplx distance_impedance(const RadialLine& line, const CurrentTable& T, float d) {
  return centre_impedance(line, T, centre_at(line, d));
}

cplx centre_impedance(const RadialLine& line, const CurrentTable& T, const RVec& C1) {
  // Closeness is tested first because length matters only there: a long dipole far away still gets
  // its table sum.
  if (near(line, C1)) {
    if (too_long(line)) return {NAN, NAN};
    return converged_mutual(C1, line.C2, line.L, line.uA, line.uB, T.AK, line.ground == 1);
  }
  cplx Z21;
  // No scheduler is passed, since this may already run inside a job of compute_separations, where
  // VDIMUC must not share out blocks.
  VDIMUC(T, C1, line.L, line.L, line.uA, line.uB, line.NM, Z21);
  return Z21;
}

cplx separation_impedance(const RadialLine& line, const CurrentTable& T, int i) {
  return distance_impedance(line, T, distance_m(line, separation(line, i)));
}

void compute_separations(const RadialLine& line, const CurrentTable& T, int first, int count,
                         cplx* Z21, core::Scheduler& threads) {
  threads.run(count, [&](int n) { Z21[n] = separation_impedance(line, T, first + n); });
}

}  // namespace mcvee
