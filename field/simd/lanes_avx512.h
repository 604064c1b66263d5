// Sixteen lanes of AVX-512 (the foundation set only). Include it only in the
// source file compiled for AVX-512.
#pragma once

// GCC 12 reports the deliberately undefined registers some of these
// intrinsics start from as uninitialized; the report is about the header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <cstdint>

#include "field/simd/constants.h"

namespace field::simd {
namespace {

// Supplies the kernel templates with sixteen float lanes, using the same set of operations as the
// other lane types. Additions and products stay separate intrinsics, because a fused one would
// round once instead of twice and change the result bits. Double-precision steps run on two
// registers of eight, and integer operations act on the raw float bits for masks and signs.
struct Avx512F {
  __m512 v;
};
struct Avx512I {
  __m512i v;
};
struct Avx512D {
  __m512d lo, hi;
};

inline Avx512F operator+(Avx512F a, Avx512F b) { return {_mm512_add_ps(a.v, b.v)}; }
inline Avx512F operator-(Avx512F a, Avx512F b) { return {_mm512_sub_ps(a.v, b.v)}; }
inline Avx512F operator*(Avx512F a, Avx512F b) { return {_mm512_mul_ps(a.v, b.v)}; }
inline Avx512F operator/(Avx512F a, Avx512F b) { return {_mm512_div_ps(a.v, b.v)}; }
inline Avx512I operator&(Avx512I a, Avx512I b) { return {_mm512_and_si512(a.v, b.v)}; }
inline Avx512I operator|(Avx512I a, Avx512I b) { return {_mm512_or_si512(a.v, b.v)}; }
inline Avx512I operator^(Avx512I a, Avx512I b) { return {_mm512_xor_si512(a.v, b.v)}; }
inline Avx512I operator+(Avx512I a, Avx512I b) { return {_mm512_add_epi32(a.v, b.v)}; }
inline Avx512I operator-(Avx512I a, Avx512I b) { return {_mm512_sub_epi32(a.v, b.v)}; }
inline Avx512D operator+(Avx512D a, Avx512D b) {
  return {_mm512_add_pd(a.lo, b.lo), _mm512_add_pd(a.hi, b.hi)};
}
inline Avx512D operator-(Avx512D a, Avx512D b) {
  return {_mm512_sub_pd(a.lo, b.lo), _mm512_sub_pd(a.hi, b.hi)};
}
inline Avx512D operator*(Avx512D a, Avx512D b) {
  return {_mm512_mul_pd(a.lo, b.lo), _mm512_mul_pd(a.hi, b.hi)};
}

struct Avx512Lanes {
  // Equal to SUM_LANES, so a sum keeps 16 / 16 = 1 vector of partial sums per component.
  static constexpr int W = 16;
  using F = Avx512F;
  using I = Avx512I;
  using D = Avx512D;

  static F set(float v) { return {_mm512_set1_ps(v)}; }
  // All sixteen floats are read, so source arrays need readable padding up to a multiple of 16: 20
  // sources are read as far as element 31.
  static F load(const float* p) { return {_mm512_loadu_ps(p)}; }
  static void store(float* p, F v) { _mm512_storeu_ps(p, v.v); }
  static F sqrt(F v) { return {_mm512_sqrt_ps(v.v)}; }
  static I bits(F v) { return {_mm512_castps_si512(v.v)}; }
  static F from_bits(I v) { return {_mm512_castsi512_ps(v.v)}; }
  static I iset(std::int32_t v) { return {_mm512_set1_epi32(v)}; }
  static I andnot(I a, I b) { return {_mm512_andnot_si512(a.v, b.v)}; }
  // Moves bit 1 of a quadrant to the sign bit: 2 << 30 is 0x80000000. Callers mask with 2 first,
  // since bit 0 would land in the exponent.
  static I shl30(I v) { return {_mm512_slli_epi32(v.v, 30)}; }
  static D dset(double v) { return {_mm512_set1_pd(v), _mm512_set1_pd(v)}; }
  static D widen(F v) {
    // Viewed as doubles only because the foundation set extracts a 256-bit half as four doubles;
    // the 32x8 form needs another extension. The casts change no bits.
    const __m512d halves = _mm512_castps_pd(v.v);
    return {_mm512_cvtps_pd(_mm512_castps512_ps256(v.v)),
            _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(halves, 1)))};
  }
  static F narrow(D v) {
    // Each half rounds to eight floats; lo must go back to lanes 0 to 7 to keep the order widen
    // took them in.
    const __m256 lo = _mm512_cvtpd_ps(v.lo), hi = _mm512_cvtpd_ps(v.hi);
    return {_mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(lo)), _mm256_castps_pd(hi), 1))};
  }
  static bool all_fast(F v) {
    // The sign is cleared with an integer AND, as the float AND on 512 bits is outside the
    // foundation set.
    const __m512 a = _mm512_castsi512_ps(
        _mm512_and_si512(_mm512_castps_si512(v.v), _mm512_set1_epi32(0x7fffffff)));
    // The compare yields one mask bit per lane, and all sixteen must be set. A magnitude of
    // exactly 131072, an infinity or a NaN fails it.
    return _mm512_cmp_ps_mask(a, _mm512_set1_ps(SINCOS_FAST_LIMIT), _CMP_LT_OQ) == 0xffff;
  }
};

}  // namespace
}  // namespace field::simd
