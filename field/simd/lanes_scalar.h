// One lane: the scalar instance of the kernel templates, and the reference
// every vector width is held to. Include it in one source file only, as the
// other lane headers: its types have internal linkage, so no copy of them
// compiled for one instruction set can stand in for another.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "field/simd/constants.h"

namespace field::simd {
namespace {

struct ScalarLanes {
  static constexpr int W = 1;
  using F = float;
  using I = std::uint32_t;
  using D = double;

  static F set(float v) { return v; }
  static F load(const float* p) { return *p; }
  static void store(float* p, F v) { *p = v; }
  static F sqrt(F v) { return std::sqrt(v); }
  static I bits(F v) { return std::bit_cast<I>(v); }
  static F from_bits(I v) { return std::bit_cast<F>(v); }
  static I iset(std::int32_t v) { return static_cast<I>(v); }
  static I andnot(I a, I b) { return ~a & b; }
  static I shl30(I v) { return v << 30; }
  static D dset(double v) { return v; }
  static D widen(F v) { return v; }
  static F narrow(D v) { return static_cast<F>(v); }
  static bool all_fast(F v) { return std::fabs(v) < SINCOS_FAST_LIMIT; }
};

}  // namespace
}  // namespace field::simd
