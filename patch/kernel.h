// Patch kernel shared by the three patch programs: two-port reduction,
// Simpson/trapezoid integration, table interpolation and the rectangular
// perimeter current.
#pragma once

#include <array>
#include <string>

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
// a rectangular patch of length a (x) and width b (y), polarization p.
void RPPERM(float t, float a, float b, RVec& R, CVec& V, int k, float p);

}  // namespace patch
