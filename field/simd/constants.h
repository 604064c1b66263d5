// The constants of our own sine and cosine, shared by the scalar template
// and every vector width.
#pragma once

namespace field::simd {

// Arguments below this magnitude are reduced by pi/2 in double precision
// with a two-part pi/2: the quadrant n stays below 2^17, so n times the
// 36-bit head is exact and the reduced argument is good to about 2^-70 in
// absolute terms. Larger ones (and the non-finite) take the slow path.
inline constexpr float SINCOS_FAST_LIMIT = 131072.0f;

inline constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
// pi/2 = PIO2_HI + PIO2_LO, the head with 36 significant bits.
inline constexpr double PIO2_HI = 0x1.921fb5444p+0;
inline constexpr double PIO2_LO = 0x1.68c234c4c6629p-39;
// Adding and taking away 1.5 * 2^52 rounds a double to the nearest whole
// number; 1.5 * 2^23 does the same in single precision and leaves the whole
// number in the low bits of the sum.
inline constexpr double ROUND_DOUBLE = 6755399441055744.0;
inline constexpr float ROUND_FLOAT = 12582912.0f;

// Minimax polynomials on |r| <= pi/4 (relative error 3.8e-9 for the sine,
// 1.2e-10 for the cosine before rounding):
// sin r = r + r^3 (S1 + S2 r^2 + S3 r^4), cos r = 1 - r^2/2 + r^4 (C1 + C2 r^2 + C3 r^4).
inline constexpr float SIN_1 = -0x1.555546p-3f;
inline constexpr float SIN_2 = 0x1.11073ap-7f;
inline constexpr float SIN_3 = -0x1.9943ep-13f;
inline constexpr float COS_1 = 0x1.55554ap-5f;
inline constexpr float COS_2 = -0x1.6c0c34p-10f;
inline constexpr float COS_3 = 0x1.99eb9cp-16f;

// The sums over sources are taken in this many logical lanes on every
// instruction set, then added pairwise in one fixed order.
inline constexpr int SUM_LANES = 16;

}  // namespace field::simd
