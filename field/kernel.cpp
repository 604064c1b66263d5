// The choice of instruction set, and the calls of the kernel that gather
// the arguments into plain arrays and add the lanes of a sum.
#include "field/kernel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "field/simd/table.h"

namespace field {

namespace {

// The casts to float pointers below step through whole arrays of points and moments, so padding in
// either type would shift every element after the first.
static_assert(sizeof(RVec) == 3 * sizeof(float) && sizeof(CVec) == 6 * sizeof(float),
              "the kernel reads points and moments as plain arrays of floats");

// Outside x86-64 every choice, BASELINE included, ends at the scalar kernel.
const simd::Kernel& kernel_for(Isa isa) {
#if defined(__x86_64__)
  switch (isa) {
    case Isa::SCALAR:
      return simd::SCALAR_KERNEL;
    case Isa::BASELINE:
      return simd::SSE2_KERNEL;
    case Isa::AVX2:
      return simd::AVX2_KERNEL;
    case Isa::AVX512:
      return simd::AVX512_KERNEL;
  }
#else
  (void)isa;
#endif
  return simd::SCALAR_KERNEL;
}

// MC_CPU is read once, on the first call; later changes to the environment have no effect. The
// value stands alone and guards no other data, so relaxed loads and stores are enough.
std::atomic<Isa>& current_isa() {
  static std::atomic<Isa> isa{isa_for(std::getenv("MC_CPU"))};
  return isa;
}

const simd::Kernel& current() { return kernel_for(current_isa().load(std::memory_order_relaxed)); }

// The SUM_LANES partial sums of a component added pairwise: lanes l and
// l + 8, then l and l + 4, l and l + 2, and the last two.
float add_lanes(const float* p) {
  float a[simd::SUM_LANES];
  std::copy(p, p + simd::SUM_LANES, a);
  // The halving needs SUM_LANES to be a power of two. Another order of additions would round
  // differently and change the low bits of the sums.
  for (int half = simd::SUM_LANES / 2; half >= 1; half /= 2) {
    for (int l = 0; l < half; ++l) a[l] = a[l] + a[l + half];
  }
  return a[0];
}

// Both forms of dyadic_sum end here; they differ just in how the kernel is picked.
void sum_with(const simd::Kernel& kernel, const RVec& P, const DyadicSources& S, float k, CVec& W) {
  const simd::SourceLanes s = {
      S.n, S.x, S.y, S.z, {S.vr[0], S.vr[1], S.vr[2]}, {S.vi[0], S.vi[1], S.vi[2]}};
  // Six runs of SUM_LANES partial sums: the real and then the imaginary part of each component, so
  // component c starts at run 2c.
  float partial[6 * simd::SUM_LANES];
  kernel.sum[S.real ? 1 : 0](P.data(), s, k, partial);
  for (int c = 0; c < 3; ++c) {
    W[c] = cplx(add_lanes(partial + (2 * c) * simd::SUM_LANES),
                add_lanes(partial + (2 * c + 1) * simd::SUM_LANES));
  }
}

// The b points R[0 .. b-1] component by component.
void split(const RVec* R, int b, float* x, float* y, float* z) {
  for (int j = 0; j < b; ++j) {
    x[j] = R[j][0];
    y[j] = R[j][1];
    z[j] = R[j][2];
  }
}

// Whether the moments are all real is found here by scanning V, whereas sum_with takes it from
// S.real. A negative zero counts as real; one nonzero or NaN imaginary part selects the general
// kernel for the whole call.
void fields_with(const simd::Kernel& kernel, const RVec* R, int m, const RVec* r, const CVec* V,
                 int n, float k, CVec* W) {
  const simd::SourceList list = {n, r->data(), reinterpret_cast<const float*>(V->data())};
  bool real = true;
  for (int i = 0; i < n && real; ++i) {
    for (int c = 0; c < 3; ++c) real = real && V[i][c].imag() == 0.0f;
  }
  // The points component by component, a block at a time.
  constexpr int BLOCK = 256;
  // Fixed blocks on the stack avoid allocation: 600 points go as 256, 256 and 88. Each block sees
  // the full source list, so the split leaves each point's sum complete.
  float x[BLOCK], y[BLOCK], z[BLOCK];
  for (int j0 = 0; j0 < m; j0 += BLOCK) {
    const int b = std::min(BLOCK, m - j0);
    split(R + j0, b, x, y, z);
    // std::complex<float> is laid out as real part then imaginary part, so each result takes six
    // consecutive floats from W[j0] on.
    kernel.fields[real ? 1 : 0]({b, x, y, z}, list, k, reinterpret_cast<float*>(W[j0].data()));
  }
}

}  // namespace

const char* isa_name(Isa isa) {
  switch (isa) {
    case Isa::SCALAR:
      return "scalar";
    case Isa::BASELINE:
      return "baseline";
    case Isa::AVX2:
      return "avx2";
    case Isa::AVX512:
      return "avx512";
  }
  return "?";
}

// SCALAR and BASELINE are available everywhere, which gives the search in isa_for a place to stop.
bool isa_available(Isa isa) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (isa == Isa::AVX2) return __builtin_cpu_supports("avx2");
  if (isa == Isa::AVX512) return __builtin_cpu_supports("avx512f");
#endif
  return isa == Isa::SCALAR || isa == Isa::BASELINE;
}

Isa isa_for(const char* mc_cpu) {
  // A null or unrecognised name leaves the widest set as the wish. The loop below then steps down
  // one enumerator at a time, so Isa must stay ordered from narrowest to widest: "avx512" on a CPU
  // that stops at AVX2 gives AVX2.
  Isa wanted = Isa::AVX512;
  for (Isa isa : ALL_ISAS) {
    if (mc_cpu != nullptr && std::strcmp(mc_cpu, isa_name(isa)) == 0) wanted = isa;
  }
  while (!isa_available(wanted)) wanted = static_cast<Isa>(static_cast<int>(wanted) - 1);
  return wanted;
}

Isa kernel_isa() { return current_isa().load(std::memory_order_relaxed); }

void use_kernel_isa(Isa isa) {
  // The check comes before the store, so a refused set leaves the current choice in force.
  if (!isa_available(isa)) {
    throw std::invalid_argument(std::string("the field kernel cannot use ") + isa_name(isa) +
                                ": this CPU lacks it");
  }
  current_isa().store(isa, std::memory_order_relaxed);
}

// Runs as a batch of one pair, so it shares the path of dyadic_pairs and ignores the set chosen
// for the sums.
void dyadic(const RVec& R, const RVec& r, float k, const CVec& V, CVec& w) {
  dyadic_pairs(Isa::SCALAR, &R, &r, &V, 1, k, &w);
}

void dyadic_sum(const RVec& P, const DyadicSources& S, float k, CVec& W) {
  sum_with(current(), P, S, k, W);
}

// The given set is used without consulting isa_available, so the caller must make sure the CPU has
// it.
void dyadic_sum(Isa isa, const RVec& P, const DyadicSources& S, float k, CVec& W) {
  sum_with(kernel_for(isa), P, S, k, W);
}

void dyadic_fields(const RVec* R, int m, const RVec* r, const CVec* V, int n, float k, CVec* W) {
  fields_with(current(), R, m, r, V, n, k, W);
}

void dyadic_fields(Isa isa, const RVec* R, int m, const RVec* r, const CVec* V, int n, float k,
                   CVec* W) {
  fields_with(kernel_for(isa), R, m, r, V, n, k, W);
}

void dyadic_pairs(Isa isa, const RVec* R, const RVec* r, const CVec* V, int n, float k, CVec* W) {
  // Component by component, a block at a time.
  constexpr int BLOCK = 64;
  // The inputs are regrouped into one array per component, the form the lanes load from; 150 pairs
  // go as 64, 64 and 22.
  float px[BLOCK], py[BLOCK], pz[BLOCK], sx[BLOCK], sy[BLOCK], sz[BLOCK];
  float vr[3][BLOCK], vi[3][BLOCK];
  for (int j0 = 0; j0 < n; j0 += BLOCK) {
    const int b = std::min(BLOCK, n - j0);
    split(R + j0, b, px, py, pz);
    split(r + j0, b, sx, sy, sz);
    for (int j = 0; j < b; ++j) {
      for (int c = 0; c < 3; ++c) {
        vr[c][j] = V[j0 + j][c].real();
        vi[c][j] = V[j0 + j][c].imag();
      }
    }
    const simd::SourceLanes s = {b, sx, sy, sz, {vr[0], vr[1], vr[2]}, {vi[0], vi[1], vi[2]}};
    // Pair j of the block yields W[j0 + j] alone; nothing is summed across lanes, so no add_lanes
    // step follows.
    kernel_for(isa).pairs({b, px, py, pz}, s, k, reinterpret_cast<float*>(W[j0].data()));
  }
}

void sin_cos_lanes(Isa isa, const float* x, int n, float* s, float* c) {
  kernel_for(isa).sincos(x, n, s, c);
}

}  // namespace field
