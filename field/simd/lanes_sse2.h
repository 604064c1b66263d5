// Four lanes of SSE2, the baseline of x86-64.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "field/simd/constants.h"

namespace field::simd {
namespace {

// Gives the kernel templates four floats at a time through the same static operations as the
// scalar lane type. Values are loaded into Sse2F, combined by the operators, and reinterpreted as
// Sse2I where the raw bits are needed. Steps in double precision go through widen and narrow, with
// Sse2D carrying the four lanes between them.
struct Sse2F {
  __m128 v;
};
struct Sse2I {
  __m128i v;
};
// Two registers, as one holds only two doubles: lanes 0 and 1 are in lo, 2 and 3 in hi.
struct Sse2D {
  __m128d lo, hi;
};

inline Sse2F operator+(Sse2F a, Sse2F b) { return {_mm_add_ps(a.v, b.v)}; }
inline Sse2F operator-(Sse2F a, Sse2F b) { return {_mm_sub_ps(a.v, b.v)}; }
inline Sse2F operator*(Sse2F a, Sse2F b) { return {_mm_mul_ps(a.v, b.v)}; }
inline Sse2F operator/(Sse2F a, Sse2F b) { return {_mm_div_ps(a.v, b.v)}; }
inline Sse2I operator&(Sse2I a, Sse2I b) { return {_mm_and_si128(a.v, b.v)}; }
inline Sse2I operator|(Sse2I a, Sse2I b) { return {_mm_or_si128(a.v, b.v)}; }
inline Sse2I operator^(Sse2I a, Sse2I b) { return {_mm_xor_si128(a.v, b.v)}; }
inline Sse2I operator+(Sse2I a, Sse2I b) { return {_mm_add_epi32(a.v, b.v)}; }
inline Sse2I operator-(Sse2I a, Sse2I b) { return {_mm_sub_epi32(a.v, b.v)}; }
inline Sse2D operator+(Sse2D a, Sse2D b) {
  return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)};
}
inline Sse2D operator-(Sse2D a, Sse2D b) {
  return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)};
}
inline Sse2D operator*(Sse2D a, Sse2D b) {
  return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)};
}

struct Sse2Lanes {
  static constexpr int W = 4;
  using F = Sse2F;
  using I = Sse2I;
  using D = Sse2D;

  static F set(float v) { return {_mm_set1_ps(v)}; }
  static F load(const float* p) { return {_mm_loadu_ps(p)}; }
  static void store(float* p, F v) { _mm_storeu_ps(p, v.v); }
  static F sqrt(F v) { return {_mm_sqrt_ps(v.v)}; }
  static I bits(F v) { return {_mm_castps_si128(v.v)}; }
  static F from_bits(I v) { return {_mm_castsi128_ps(v.v)}; }
  static I iset(std::int32_t v) { return {_mm_set1_epi32(v)}; }
  static I andnot(I a, I b) { return {_mm_andnot_si128(a.v, b.v)}; }
  static I shl30(I v) { return {_mm_slli_epi32(v.v, 30)}; }
  static D dset(double v) { return {_mm_set1_pd(v), _mm_set1_pd(v)}; }
  // The conversion reads only the low two floats, so movehl first brings lanes 2 and 3 down for
  // hi.
  static D widen(F v) { return {_mm_cvtps_pd(v.v), _mm_cvtps_pd(_mm_movehl_ps(v.v, v.v))}; }
  static F narrow(D v) { return {_mm_movelh_ps(_mm_cvtpd_ps(v.lo), _mm_cvtpd_ps(v.hi))}; }
  static bool all_fast(F v) {
    // Clearing the sign bit gives |v|. A NaN compares false, so lanes 1, -2, NaN, 3 give the mask
    // 0xb and the answer is false.
    const __m128 a = _mm_and_ps(v.v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    return _mm_movemask_ps(_mm_cmplt_ps(a, _mm_set1_ps(SINCOS_FAST_LIMIT))) == 0xf;
  }
};

}  // namespace
}  // namespace field::simd
