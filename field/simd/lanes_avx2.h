// Eight lanes of AVX2. Include it only in the source file compiled for AVX2.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "field/simd/constants.h"

namespace field::simd {
namespace {

// Wraps AVX2 registers as the lane types over which the kernel templates are instantiated, so one
// formula runs on eight floats at once. Floats and 32-bit integers fill one register each, while
// doubles need a lo and hi pair. A sine or cosine argument is widened to doubles for its
// reduction, narrowed back for the polynomials, then given its quadrant and sign through the
// integer view of the same bits.
struct Avx2F {
  __m256 v;
};
struct Avx2I {
  __m256i v;
};
struct Avx2D {
  __m256d lo, hi;
};

inline Avx2F operator+(Avx2F a, Avx2F b) { return {_mm256_add_ps(a.v, b.v)}; }
inline Avx2F operator-(Avx2F a, Avx2F b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline Avx2F operator*(Avx2F a, Avx2F b) { return {_mm256_mul_ps(a.v, b.v)}; }
inline Avx2F operator/(Avx2F a, Avx2F b) { return {_mm256_div_ps(a.v, b.v)}; }
inline Avx2I operator&(Avx2I a, Avx2I b) { return {_mm256_and_si256(a.v, b.v)}; }
inline Avx2I operator|(Avx2I a, Avx2I b) { return {_mm256_or_si256(a.v, b.v)}; }
inline Avx2I operator^(Avx2I a, Avx2I b) { return {_mm256_xor_si256(a.v, b.v)}; }
inline Avx2I operator+(Avx2I a, Avx2I b) { return {_mm256_add_epi32(a.v, b.v)}; }
// Wraps on 32 bits: 0 - 1 gives all ones and 0 - 0 gives zero, the select masks for swapping sine
// and cosine.
inline Avx2I operator-(Avx2I a, Avx2I b) { return {_mm256_sub_epi32(a.v, b.v)}; }
inline Avx2D operator+(Avx2D a, Avx2D b) {
  return {_mm256_add_pd(a.lo, b.lo), _mm256_add_pd(a.hi, b.hi)};
}
inline Avx2D operator-(Avx2D a, Avx2D b) {
  return {_mm256_sub_pd(a.lo, b.lo), _mm256_sub_pd(a.hi, b.hi)};
}
inline Avx2D operator*(Avx2D a, Avx2D b) {
  return {_mm256_mul_pd(a.lo, b.lo), _mm256_mul_pd(a.hi, b.hi)};
}

struct Avx2Lanes {
  static constexpr int W = 8;
  using F = Avx2F;
  using I = Avx2I;
  using D = Avx2D;

  static F set(float v) { return {_mm256_set1_ps(v)}; }
  // Reads eight floats at any alignment, even for a tail: with 20 sources the load at 16 touches
  // elements 16 to 23.
  static F load(const float* p) { return {_mm256_loadu_ps(p)}; }
  static void store(float* p, F v) { _mm256_storeu_ps(p, v.v); }
  static F sqrt(F v) { return {_mm256_sqrt_ps(v.v)}; }
  static I bits(F v) { return {_mm256_castps_si256(v.v)}; }
  static F from_bits(I v) { return {_mm256_castsi256_ps(v.v)}; }
  static I iset(std::int32_t v) { return {_mm256_set1_epi32(v)}; }
  // Complements the first operand, not the second: ~a & b.
  static I andnot(I a, I b) { return {_mm256_andnot_si256(a.v, b.v)}; }
  static I shl30(I v) { return {_mm256_slli_epi32(v.v, 30)}; }
  static D dset(double v) { return {_mm256_set1_pd(v), _mm256_set1_pd(v)}; }
  static D widen(F v) {
    return {_mm256_cvtps_pd(_mm256_castps256_ps128(v.v)),
            _mm256_cvtps_pd(_mm256_extractf128_ps(v.v, 1))};
  }
  // Must mirror widen, with lo giving lanes 0 to 3; the cast leaves the upper half undefined until
  // the insert fills it.
  static F narrow(D v) {
    return {_mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(v.lo)),
                                 _mm256_cvtpd_ps(v.hi), 1)};
  }
  static bool all_fast(F v) {
    const __m256 a = _mm256_and_ps(v.v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
    // The ordered compare is false for NaN, so one such lane clears its bit and sends the whole
    // vector to the mixed path.
    return _mm256_movemask_ps(_mm256_cmp_ps(a, _mm256_set1_ps(SINCOS_FAST_LIMIT), _CMP_LT_OQ)) ==
           0xff;
  }
};

}  // namespace
}  // namespace field::simd
