// The mutual impedance of two Vee dipoles whose wires come close.
//
// VDIMUC samples both currents at the midpoints of segments L / (2 N)
// long. Once the wires come within a few segments of each other the
// samples miss the near field (1/d^3 close to a segment) and the mutual
// impedance turns to nonsense: side by side at 0.005 wavelengths with 50
// points per arm the coupling comes out 30 dB low. Such a separation is
// integrated instead as the double integral of the continuous sinusoidal
// currents on panels graded towards where the wires come close
// (field/near.h): the limit of the midpoint rule as N grows without bound.
#pragma once

#include <array>

#include "field/near.h"
#include "field/vector.h"

namespace mcvee {

using field::cplx;
using field::RVec;

// Wires closer than this many segments L / (2 N) are integrated on graded
// panels; beyond it the midpoint rule is within about 0.01 dB of the
// converged coupling.
inline constexpr double NEAR_SEGMENTS = 4.0;

// Longest dipole, in wavelengths, whose close-in separations are
// integrated: the work grows with the square of the length (about a
// quarter of a second a separation at 100 wavelengths).
inline constexpr double MAX_CLOSE_IN_WAVELENGTHS = 100.0;

// The two arms of the dipole of centre C, length L (m) and arm directions
// uA, uB as paths carrying the current of amplitude 1 at wavenumber k:
// sin(k (L/2 - s)) outward along arm A and inward along arm B; with
// `image`, those of its mirror image in z = 0 (horizontal currents
// reversed).
std::array<field::Path, 2> dipole_arms(const RVec& C, float L, const RVec& uA, const RVec& uB,
                                       float k, bool image);

// True when the wires of the dipoles of centres C1 and C2 (over ground, and
// of dipole 2's image) come closer than NEAR_SEGMENTS segments of N points
// per arm.
bool wires_near(const RVec& C1, const RVec& C2, float L, const RVec& uA, const RVec& uB, int N,
                bool ground);

// Z21 between dipole 1 at C1 and dipole 2 at C2 (and, over ground, its
// image), both of length L: the converged integral that VDIMUC samples,
// -(1 / (I1 I2)) times the double integral over both dipoles of the test
// current against the near field of the other, k the tables' wavenumber.
cplx converged_mutual(const RVec& C1, const RVec& C2, float L, const RVec& uA, const RVec& uB,
                      float k, bool ground);

}  // namespace mcvee
