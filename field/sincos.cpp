// The scalar sine and cosine, and the slow path of every width: the exact
// reduction of a large argument by the bits of 2/pi.
#include "field/sincos.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "field/simd/kernel_impl.h"
#include "field/simd/lanes_scalar.h"

namespace field {

namespace simd {
namespace {

// 2/pi in binary: word j holds the bits 32 j + 1 .. 32 j + 32 after the
// point, enough for the largest float.
constexpr std::uint32_t TWO_OVER_PI_BITS[] = {0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0,
                                              0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
                                              0xB7246E3A, 0x424DD2E0};
constexpr int WORDS = sizeof TWO_OVER_PI_BITS / sizeof TWO_OVER_PI_BITS[0];

std::uint64_t word(int j) { return j >= 0 && j < WORDS ? TWO_OVER_PI_BITS[j] : 0; }

// Bits i .. i + 31 of 2/pi, bit 1 the first after the point; the bits
// before the point are 0.
std::uint32_t bits_from(int i) {
  const int w = (i - 1) >= 0 ? (i - 1) / 32 : -((32 - i) / 32);
  const int o = (i - 1) - 32 * w;
  const std::uint64_t two = (word(w) << 32) | word(w + 1);
  return static_cast<std::uint32_t>((two << o) >> 32);
}

}  // namespace

void sin_cos_wide(float x, float& s, float& c) {
  if (!std::isfinite(x)) {
    s = c = x - x;
    return;
  }
  const float ax = std::fabs(x);
  if (ax < SINCOS_FAST_LIMIT) {
    sin_cos_fast<ScalarLanes>(x, s, c);
    return;
  }
  // |x| = m 2^e with m a 24-bit whole number. Bits of 2/pi before e - 1
  // add multiples of 4 quadrants to x 2/pi; the 128 from e - 1 on give the
  // quadrant and far more of the fraction than single precision needs.
  const std::uint32_t b = std::bit_cast<std::uint32_t>(ax);
  const std::uint64_t m = (b & 0x7fffffu) | 0x800000u;
  const int e = static_cast<int>(b >> 23) - 150;
  const int i0 = e - 1;
  const std::uint32_t window[4] = {bits_from(i0 + 96), bits_from(i0 + 64), bits_from(i0 + 32),
                                   bits_from(i0)};
  // P = m window mod 2^128 is x 2/pi mod 4 in units of 2^-126.
  std::uint32_t P[4];
  std::uint64_t acc = 0;
  for (int j = 0; j < 4; ++j) {
    acc += m * window[j];
    P[j] = static_cast<std::uint32_t>(acc);
    acc >>= 32;
  }
  // To the nearest quadrant: q, and the rest f in [-1/2, 1/2) quadrants.
  P[3] += 1u << 29;
  const std::uint32_t q = P[3] >> 30;
  std::uint64_t hi =
      ((static_cast<std::uint64_t>(P[3] & 0x3fffffffu) << 32) | P[2]) - (std::uint64_t{1} << 61);
  std::uint64_t lo = (static_cast<std::uint64_t>(P[1]) << 32) | P[0];
  const bool negative = (hi >> 63) != 0;
  if (negative) {
    lo = ~lo + 1;
    hi = ~hi + (lo == 0 ? 1 : 0);
  }
  const double f = std::ldexp(static_cast<double>(hi), 64) + static_cast<double>(lo);
  const double r = std::ldexp(f, -126) * 0x1.921fb54442d18p+0;
  sin_cos_reduced<ScalarLanes>(static_cast<float>(negative ? -r : r), q, s, c);
  if (x < 0.0f) s = -s;
}

}  // namespace simd

void sin_cos(float x, float& s, float& c) { simd::sin_cos<simd::ScalarLanes>(x, s, c); }

}  // namespace field
