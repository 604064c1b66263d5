// Rectangular-patch model: self-conductance from the radiation pattern, the
// field of a patch's perimeter current and the mutual admittance of two
// patches.
#pragma once

#include "field/vector.h"
#include "patch/kernel.h"

namespace patch {

// Integrand of GLIN1/GLIN2: X[0] holds the abscissa, the rest are parameters.
using Integrand = float (*)(float* X);

// n-point Gauss-Legendre integral of F over [lo, hi], n one of 3, 4, 5, 6, 7,
// 8, 9, 10, 12, 16, 32; any other n gives 0 without calling F. GLIN2 is the
// independent copy used by an integrand of GLIN1.
void GLIN1(float lo, float hi, float* X, Integrand F, int n, float& result);
void GLIN2(float lo, float hi, float* X, Integrand F, int n, float& result);

// Outer (theta) and inner (phi) integrands of the self-conductance.
// X: [0] theta, [2] k W / 2, [3] k L / 2, [4] (pi / (k L))^2.
float PRIN(float* X);
// Y: [0] phi, [1..4] as X, [5] cos theta, [6] sin theta,
// [7] cos theta sin theta / (cos^2 theta - (pi / (k L))^2).
float PRIN2(float* Y);

// Self-conductance G of a patch of width W and resonant length L (cm) at f
// (GHz).
void MPPRD(float W, float L, float f, float& G);

// Magnetic field H at P (metres) of the perimeter current of a patch of
// length a and width b (metres) at the origin, G its self-conductance (S),
// f in GHz, Nint points per edge. Unlike RMUTAL, which takes centimetres,
// RPNPAT takes every length in metres: it is called with the patch already
// converted (cm_to_m) and with field points in metres. RPNPAT takes the edge
// integrals as one weighted sum of the field kernel; RPNPAT_PLAIN forms the
// products one GREJC and CMTMUL at a time with CSIMPA and is the reference:
// the two agree within the kernel's tolerance.
void RPNPAT(float a, float b, float G, float f, const RVec& P, float p, int Nint, CVec& H);
void RPNPAT_PLAIN(float a, float b, float G, float f, const RVec& P, float p, int Nint, CVec& H);

// Mutual admittance Y21 of patch 2 (L2 x W2 cm) centred at (x, y) cm and
// patch 1 (L1 x W1 cm) at the origin, G the self-conductance (S) of patch
// 1, f in GHz; Nint points per edge (2 to 101).
// RMUTAL forms the source patch's perimeter samples once and takes the field
// at each observation point from the field kernel, the same bits on every
// instruction set; RMUTAL_PLAIN calls RPNPAT_PLAIN at every point and is
// the reference. Where the two perimeters come within NEAR_SPACINGS edge
// steps of each other (patch/near_contact.h), where the samples miss the
// near field, RMUTAL gives the converged double integral of the two
// currents instead; RMUTAL_PLAIN stays the sampled rule everywhere.
cplx RMUTAL(float L1, float W1, float G, float L2, float W2, float f, float x, float y, int Nint,
            float p);
// The converged double integral that RMUTAL's rule samples, whatever the
// separation (lengths in cm as RMUTAL's): the limit of the rule as the
// points grow without bound.
cplx RMUTAL_CONVERGED(float L1, float W1, float L2, float W2, float f, float x, float y, float p);
// The mutual admittances of the two linear modes of patch 2 in the fields
// of those of patch 1 (kernel.h), with RMUTAL's rule: the sampled edges,
// or the converged double integral where the perimeters come close.
// RMUTAL with p /= 0 is their combination, so the four carry all that the
// polarization does.
ModeMutuals RMUTAL_MODES(float L1, float W1, float G, float L2, float W2, float f, float x, float y,
                         int Nint);
ModeMutuals RMUTAL_MODES_CONVERGED(float L1, float W1, float L2, float W2, float f, float x,
                                   float y);
cplx RMUTAL_PLAIN(float L1, float W1, float G, float L2, float W2, float f, float x, float y,
                  int Nint, float p);

}  // namespace patch
