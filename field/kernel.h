// The one field kernel of the suite: the dyadic Green's function applied to
// a current moment, w = GREJC(R, r, k) V, with one division and our own
// sine and cosine, summed over many sources. It serves both layouts the
// models need: sources in lanes, for the sum at one field point over a
// perimeter or rim (the patches), and field points in lanes, for the sums
// over a current table at many points (the dipoles).
//
// It is compiled for the target's baseline, AVX2 and AVX-512 and takes the
// widest the CPU has, or the one MC_CPU names (scalar, baseline, avx2,
// avx512; a set the CPU lacks gives the widest below it). Every set, and
// the scalar template the tests hold them to, gives the same bits: the
// operations are the same correctly rounded ones on every lane, none is
// fused, and the lanes of a sum are added in one fixed order.
//
// Against GREJC followed by CMTMUL (the reference, formed as described) a
// product agrees to about 1e-6 of the size of its terms, |g (1 - b)| |V| +
// |g (a + b)| |V|: the two round differently.
#pragma once

#include "field/simd/constants.h"
#include "field/vector.h"

namespace field {

// SCALAR is the scalar template, the reference of the vector widths.
enum class Isa { SCALAR, BASELINE, AVX2, AVX512 };
inline constexpr Isa ALL_ISAS[] = {Isa::SCALAR, Isa::BASELINE, Isa::AVX2, Isa::AVX512};

const char* isa_name(Isa isa);  // "scalar", "baseline", "avx2", "avx512"
bool isa_available(Isa isa);
// The set the kernel uses now.
Isa kernel_isa();
// Makes the kernel use `isa` from now on (tests and benchmarks); it must be
// available (std::invalid_argument otherwise). Not while a sum runs.
void use_kernel_isa(Isa isa);
// The set a value of MC_CPU selects on this CPU (nullptr: none set).
Isa isa_for(const char* mc_cpu);

// w = G(R, r) V, the scalar template.
void dyadic(const RVec& R, const RVec& r, float k, const CVec& V, CVec& w);

// Sources of a sum, component by component, padded to whole blocks of
// simd::SUM_LANES with sources that carry no moment.
struct DyadicSources {
  int n = 0;
  bool real = false;  // every moment real: the kernel skips the imaginary parts
  const float* x = nullptr;
  const float* y = nullptr;
  const float* z = nullptr;
  const float* vr[3] = {nullptr, nullptr, nullptr};
  const float* vi[3] = {nullptr, nullptr, nullptr};
};

// Room for up to N sources, filled once and summed at many points. The rest
// of the last block always holds copies of the last source that carry no
// moment, so that the sums can take whole blocks.
template <int N>
class SourceArrays {
 public:
  static constexpr int CAPACITY = (N + simd::SUM_LANES - 1) / simd::SUM_LANES * simd::SUM_LANES;

  void clear() {
    n_ = 0;
    real_ = true;
  }
  int size() const { return n_; }
  // A source at r with moment v (the integration weight included). At most N.
  void add(const RVec& r, const CVec& v) {
    for (int c = 0; c < 3; ++c) real_ = real_ && v[c].imag() == 0.0f;
    const int end = (n_ / simd::SUM_LANES + 1) * simd::SUM_LANES;
    for (int i = n_; i < end; ++i) {
      const bool here = i == n_;
      x_[i] = r[0];
      y_[i] = r[1];
      z_[i] = r[2];
      for (int c = 0; c < 3; ++c) {
        vr_[c][i] = here ? v[c].real() : 0.0f;
        vi_[c][i] = here ? v[c].imag() : 0.0f;
      }
    }
    ++n_;
  }
  // The sources for dyadic_sum.
  DyadicSources sources() const {
    const int padded = (n_ + simd::SUM_LANES - 1) / simd::SUM_LANES * simd::SUM_LANES;
    return {padded, real_, x_, y_, z_, {vr_[0], vr_[1], vr_[2]}, {vi_[0], vi_[1], vi_[2]}};
  }

 private:
  int n_ = 0;
  bool real_ = true;
  alignas(64) float x_[CAPACITY];
  alignas(64) float y_[CAPACITY];
  alignas(64) float z_[CAPACITY];
  alignas(64) float vr_[3][CAPACITY];
  alignas(64) float vi_[3][CAPACITY];
};

// W = sum over the sources of G(P, r_i) V_i, in SUM_LANES partial sums
// added pairwise in a fixed order.
void dyadic_sum(const RVec& P, const DyadicSources& S, float k, CVec& W);
void dyadic_sum(Isa isa, const RVec& P, const DyadicSources& S, float k, CVec& W);

// W[j] = sum over i of G(R[j], r[i]) V[i] for j < m, each point's sum in
// the order of the sources.
void dyadic_fields(const RVec* R, int m, const RVec* r, const CVec* V, int n, float k, CVec* W);
void dyadic_fields(Isa isa, const RVec* R, int m, const RVec* r, const CVec* V, int n, float k,
                   CVec* W);

// W[j] = G(R[j], r[j]) V[j] for j < n, in lanes of the chosen set.
void dyadic_pairs(Isa isa, const RVec* R, const RVec* r, const CVec* V, int n, float k, CVec* W);
// sin and cos of x[0 .. n-1] in lanes of the chosen set.
void sin_cos_lanes(Isa isa, const float* x, int n, float* s, float* c);

}  // namespace field
