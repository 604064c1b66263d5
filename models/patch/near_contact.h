// The mutual admittance of two patches whose outlines come close.
//
// The edge and rim rules sample each current at a fixed spacing h. Once
// the two outlines come within a few h of each other the samples miss the
// near field of the other patch's current (1/d^3 close to it) and Y21
// turns to nonsense. Such a pair of patches is integrated instead as the
// double integral of the continuous currents on panels graded towards the
// places where the outlines come close (field/near.h): the limit of the
// sampled rules as the points grow without bound, whatever the gap.
#pragma once

#include <array>
#include <span>

#include "field/near.h"
#include "field/vector.h"

namespace patch {

// Outlines closer than this many sample spacings of the coarsest edge or
// rim rule are integrated on graded panels. Beyond it Simpson's rule (odd
// point counts) is within about 0.01 dB of the converged coupling, and the
// trapezoidal rule (even counts) has left its near-contact error behind.
inline constexpr double NEAR_SPACINGS = 5.0;

// The four edges of a rectangular patch of length a along x and width b
// along y (m), centred at (cx, cy, 0), each carrying the perimeter current
// of polarization p (RPPERM's, in double precision).
std::array<field::Path, 4> rect_outline(double a, double b, double cx, double cy, double p);

// The same edges carrying linear mode 1 or 2 alone (perimeter_mode_current).
std::array<field::Path, 4> rect_mode_outline(double a, double b, double cx, double cy, int mode);

// True when two outlines come closer than NEAR_SPACINGS times `spacing`.
bool outlines_near(std::span<const field::Path> one, std::span<const field::Path> two,
                   double spacing);

// Y21 of the current on `obs` in the field of the current on `src` at f
// GHz: 2 j omega eps0 times the double integral over both outlines of
// V_obs . Gd . V_src, with the wavenumber of the edge rules.
field::cplx converged_mutual(std::span<const field::Path> src, std::span<const field::Path> obs,
                             float f);

}  // namespace patch
