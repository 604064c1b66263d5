// Circular-patch element: tabulated self conductance, the rim magnetic
// current, and the mutual admittance of two discs.
#pragma once

#include <array>
#include <complex>
#include <string>

#include "core/constants.h"
#include "field/vector.h"
#include "patch/kernel.h"

namespace mccirc {

using field::cplx;
using field::CVec;
using field::RVec;

// Self-term table: radius in free-space wavelengths against Rt, where
// G = 1 / (Rt / 2)^2.
inline constexpr int RT_ROWS = 25;
extern const std::array<float, RT_ROWS> RT_X;
extern const std::array<float, RT_ROWS> RT_VALUE;

// Rt at x = a / lambda: three-point Lagrange interpolation in the table,
// extrapolating from the end rows outside 0.06 .. 0.30.
float circle_rt(float x);

// Self conductance G of a disc of radius x wavelengths.
float CRADCN(float x);

// Rim point R and magnetic-current vector V at arc length s from the +x
// axis, counter-clockwise, on a disc of radius a; polarization p; s, a and
// R in metres.
void CPPERM(float s, float a, RVec& R, CVec& V, float p);

// The point and current of CPPERM in the precision of T: CPPERM is its
// float form, to the bit; the integrals near contact take it in double.
template <class T>
void rim_current(T s, T a, std::array<T, 3>& R, std::array<std::complex<T>, 3>& V, T p) {
  using C = std::complex<T>;
  const T sqrt2 = static_cast<T>(core::SQRT2);
  const T phi = s / a;
  const T c = patch::cosine(phi);
  const T sn = patch::sine(phi);
  R = {a * c, a * sn, T(0)};
  if (p == 0) {
    // The resonant mode: current along the rim weighted by cos(phi).
    V = {C(-sn * c, 0), C(c * c, 0), C(0, 0)};
  } else {
    // The mode turned by a quarter turn, added a quarter period later.
    V = {C((-sn * c) / sqrt2, (-p * (sn * sn)) / sqrt2), C((c * c) / sqrt2, (p * (sn * c)) / sqrt2),
         C(0, 0)};
  }
}

// The two linear modes of the disc, one at a time: mode 1 the resonant
// mode (the current of p = 0), cos(phi) along the rim; mode 2 the same
// turned a quarter turn, sin(phi) along the rim. The current of p /= 0 is
// (mode 1 + j p mode 2) / sqrt(2).
template <class T>
void rim_mode_current(T s, T a, std::array<T, 3>& R, std::array<std::complex<T>, 3>& V, int mode) {
  rim_current(s, a, R, V, T(0));
  if (mode != 2) return;
  using C = std::complex<T>;
  const T phi = s / a;
  const T c = patch::cosine(phi);
  const T sn = patch::sine(phi);
  V = {C(-(sn * sn), 0), C(sn * c, 0), C(0, 0)};
}

// Magnetic field H at P (metres) of a disc of radius a (metres) at the
// origin, from Nint rim samples (2..101) running from 0 to 2 pi inclusive.
// CPNPAT takes the rim integral as one weighted sum of the field kernel;
// CPNPAT_PLAIN forms it one GREJC, CMTMUL and CSIMPA sample at a time and
// is the reference: the two agree within the kernel's tolerance.
void CPNPAT(float a, float f, const RVec& P, float p, int Nint, CVec& H);
void CPNPAT_PLAIN(float a, float f, const RVec& P, float p, int Nint, CVec& H);

// Mutual admittance Y21 between a disc of radius a1 at the origin and one of
// radius a2 centred at (x, y); radii and position in cm, f in GHz. CMUTAL on
// the field kernel (the same bits on every instruction set), CMUTAL_PLAIN
// the reference. Where the rims come within NEAR_SPACINGS rim steps of each
// other (patch/near_contact.h), CMUTAL gives the converged double integral
// of the two rim currents instead; CMUTAL_PLAIN stays the sampled rule.
cplx CMUTAL(float a1, float a2, float f, float x, float y, int Nint, float p);
// The converged double integral that CMUTAL's rule samples, whatever the
// separation (radii and position in cm as CMUTAL's).
cplx CMUTAL_CONVERGED(float a1, float a2, float f, float x, float y, float p);
// The mutual admittances of the two linear modes of disc 2 in the fields
// of those of disc 1 (patch::ModeMutuals), with CMUTAL's rule: the
// sampled rims, or the converged double integral where they come close.
patch::ModeMutuals CMUTAL_MODES(float a1, float a2, float f, float x, float y, int Nint);
patch::ModeMutuals CMUTAL_MODES_CONVERGED(float a1, float a2, float f, float x, float y);
cplx CMUTAL_PLAIN(float a1, float a2, float f, float x, float y, int Nint, float p);

// "" when the table gives a usable self term for a disc of radius a_cm at
// f GHz, otherwise what is wrong (names a/lambda and the table range).
std::string self_term_problem(float a_cm, float f);

// True when two discs of radius a_cm, centres (x, y) cm apart, touch or
// overlap.
bool patches_meet(float a_cm, float x, float y);

}  // namespace mccirc
