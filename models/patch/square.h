// Square-patch element: tabulated self conductance and the mutual admittance
// of two square patches from their perimeter magnetic currents.
#pragma once

#include <array>
#include <string>

#include "field/vector.h"
#include "patch/kernel.h"

namespace mcsqr {

using field::cplx;
using field::CVec;
using field::RVec;

// Self-term table: resonant length in free-space wavelengths against Rt,
// where G = 1 / (Rt / 2)^2.
inline constexpr int RT_ROWS = 22;
extern const std::array<float, RT_ROWS> RT_X;
extern const std::array<float, RT_ROWS> RT_VALUE;

// Rt at x = L / lambda: three-point Lagrange interpolation in the table,
// extrapolating from the end rows outside 0.10 .. 0.52.
float square_rt(float x);

// Self conductance G of a square patch of resonant length x wavelengths.
float RRADCN(float x);

// Mutual admittance Y21 between a square patch of side L1 at the origin and
// one of side L2 centred at (x, y); lengths in cm, f in GHz, Nint points per
// edge (2..101), polarization p. SMUTAL is RMUTAL with the width equal to
// the length and G from the table, on the field kernel, and like it gives
// the converged integral near contact; SMUTAL_PLAIN takes one dyadic
// product at a time and is the reference.
cplx SMUTAL(float L1, float L2, float f, float x, float y, int Nint, float p);
cplx SMUTAL_PLAIN(float L1, float L2, float f, float x, float y, int Nint, float p);

// The mutual admittances of the two linear modes of the squares
// (patch::ModeMutuals), with SMUTAL's rule.
patch::ModeMutuals SMUTAL_MODES(float L1, float L2, float f, float x, float y, int Nint);

// Magnetic field H at P (metres) of a square patch of side a (metres) at the
// origin, f in GHz: RPNPAT's lengths in metres, unlike SMUTAL's. SPNPAT on
// the field kernel, SPNPAT_PLAIN the reference.
void SPNPAT(float a, float f, const RVec& P, float p, int Nint, CVec& H);
void SPNPAT_PLAIN(float a, float f, const RVec& P, float p, int Nint, CVec& H);

// "" when the table gives a usable self term for a patch of resonant length
// L_cm at f GHz, otherwise what is wrong (names L/lambda and the table range).
std::string self_term_problem(float L_cm, float f);

// True when two squares of side L_cm, centres (x, y) cm apart, touch or
// overlap.
bool patches_meet(float L_cm, float x, float y);

}  // namespace mcsqr
