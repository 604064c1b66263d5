// Patch kernel shared by the three patch programs: two-port reduction,
// Simpson/trapezoid integration, table interpolation and the rectangular
// perimeter current.
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <string>

#include "core/constants.h"
#include "field/near.h"
#include "field/vector.h"

namespace patch {

using field::cplx;
using field::CVec;
using field::RVec;

// Largest number of points in one edge or rim integral; the programs stop
// on more.
inline constexpr int MAX_POINTS = 101;

// Refuses (std::invalid_argument naming `who`) a point count outside
// 2..MAX_POINTS: one point gives no step, more overrun the integrand buffers.
void check_points(const char* who, int Nint);

// Self conductance from a tabulated Rt = 2 / sqrt(G).
float conductance_from_rt(float Rt);
// "" when the table value Rt at `ratio` (named `ratio_name`, e.g. "L/lambda")
// gives a finite, positive G; otherwise why not, with the table's range.
std::string table_self_term_problem(const char* ratio_name, float ratio, float Rt,
                                    const char* range);

// 2 x 2 admittance matrix stored by columns: Y11, Y21, Y12, Y22.
using Y2x2 = std::array<cplx, 4>;

// Input admittance, reflection coefficient (magnitude, angle in degrees),
// coupling in dB and transfer phase (degrees) of the two-port Y between a
// generator YG and a load YL.
void YRES(const Y2x2& Y, cplx YG, cplx YL, float& GMAG, float& GANG, float& CPLDB, float& TPH,
          cplx& YIN);

// Integral of N samples F[0..N-1] at spacing h: Simpson for odd N, trapezoid
// for even N; 0 for N = 1.
cplx CSIMP(const cplx* F, int N, float h);

// The same integration for K components whose samples arrive one call at a
// time. A negative K starts an integration (and is made positive); Res gets
// the K integrals on the N-th call. Working state is per thread.
void CSIMPA(const cplx* F, int N, int& K, float h, cplx* Res);

// The weight of sample j (1 .. N) in CSIMP's rule at spacing h: h/3 times
// 1, 4, 2, ..., 4, 1 for odd N, h/2 times 1, 2, ..., 2, 1 for even N; 0 for
// N = 1. Sum j of weight(j) F(j) is CSIMP's integral, up to rounding.
float simpson_weight(int j, int N, float h);

// Lagrange interpolation at x through M (at most 5) neighbouring points of
// the table X[0..N-1], Yt[0..N-1], ascending or descending.
float ALINP(float x, const float* X, const float* Yt, int N, int M);

// Point R and magnetic-current vector V at distance t along edge k (1..4) of
// a rectangular patch of length a (x) and width b (y), polarization p; t, a,
// b and R in metres.
void RPPERM(float t, float a, float b, RVec& R, CVec& V, int k, float p);

// sin x and cos x in the precision of x: the library's in single
// precision, our own in double, so that a double value is the same on
// every CPU.
inline float sine(float x) { return std::sin(x); }
inline float cosine(float x) { return std::cos(x); }
inline double sine(double x) {
  double s, c;
  field::sin_cos_double(x, s, c);
  return s;
}
inline double cosine(double x) {
  double s, c;
  field::sin_cos_double(x, s, c);
  return c;
}

// The point and current of RPPERM in the precision of T, lengths in metres
// as there. RPPERM is its
// float form, to the bit; the integrals near contact take it in double,
// where the current is the same smooth function of t without the rounding
// of single precision, which their near field would magnify.
//
// The resonant mode's odd distribution along the length (edges 2 and 4) is
// sin(pi x / a); the orthogonal mode's along the width (edges 1 and 3) is
// sin(pi y / b). Both depend on the point's coordinate relative to the patch
// size only, so the current scales with the patch. The orthogonal mode's
// signs on edges 1 and 3 continue its uniform current of edges 2 and 4
// around the corners, so the counter-clockwise tangential current of each
// mode is continuous all round the perimeter.
template <class T>
void perimeter_current(T t, T a, T b, std::array<T, 3>& R, std::array<std::complex<T>, 3>& V, int k,
                       T p) {
  using C = std::complex<T>;
  const T one = 1, two = 2, pi = static_cast<T>(core::PI), sqrt2 = static_cast<T>(core::SQRT2);
  R[2] = 0;
  V[2] = C(0, 0);
  switch (k) {
    case 1:
      R[0] = a / two;
      R[1] = t - b / two;
      break;
    case 2:
      R[0] = t - a / two;
      R[1] = b / two;
      break;
    case 3:
      R[0] = -a / two;
      R[1] = t - b / two;
      break;
    case 4:
      R[0] = t - a / two;
      R[1] = -b / two;
      break;
    default:
      return;
  }
  const C zero(0, 0);
  if (k == 1 || k == 3) {
    const T sy = sine(pi * R[1] / b);
    V[0] = zero;
    if (p == 0) {
      V[1] = C(one, 0);
    } else {
      const T added = (k == 1 ? p : -p) * sy;
      V[1] = C(one / sqrt2, added / sqrt2);
    }
  } else {
    const T sx = sine(pi * R[0] / a);
    const T along = (k == 2) ? -sx : sx;
    V[1] = zero;
    if (p == 0) {
      V[0] = C(along, 0);
    } else {
      V[0] = C(along / sqrt2, -p / sqrt2);
    }
  }
}

// The two linear modes of a patch, one at a time: mode 1 is the resonant
// mode (the current of p = 0), mode 2 the same mode turned a quarter turn,
// the one p adds. The current of a polarization p /= 0 is
// (mode 1 + j p mode 2) / sqrt(2), and so is every reaction of it.
template <class T>
void perimeter_mode_current(T t, T a, T b, std::array<T, 3>& R, std::array<std::complex<T>, 3>& V,
                            int k, int mode) {
  perimeter_current(t, a, b, R, V, k, T(0));
  if (mode != 2 || k < 1 || k > 4) return;
  using C = std::complex<T>;
  const T pi = static_cast<T>(core::PI);
  if (k == 1 || k == 3) {
    const T sy = sine(pi * R[1] / b);
    V[1] = C(k == 1 ? sy : -sy, 0);
  } else {
    V[0] = C(-1, 0);
  }
}

// The mutual admittances of the linear modes of two patches: M[a][b] (S)
// is that of mode a + 1 of patch 2 in the field of mode b + 1 of patch 1.
using ModeMutuals = std::array<std::array<cplx, 2>, 2>;

}  // namespace patch
