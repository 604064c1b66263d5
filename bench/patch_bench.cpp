// mcrect: one separation (RMUTAL, 16 Nint^2 dyadic evaluations) at
// Nint = 101 by the literal path (GREJC then CMTMUL, CSIMPA) and on every
// instruction set, and at Nint = 11; one separation near contact; a whole
// sweep of 1001 separations on one core, on all, and as pinned copies.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "core/constants.h"
#include "patch/rect.h"
#include "patch/self_conductance.h"
#include "patch_sweep.h"
#include "patchprog/elements.h"

namespace {

constexpr int NINT = 101;

// A 3 x 4 cm patch at 4.8 GHz, the second patch 6 cm away along x.
template <bool LITERAL>
void rmutal(benchmark::State& state) {
  float G = 0.0f;
  patch::MPPRD(4.0f, 3.0f, 4.8f, G);
  const bench::EvalClock clock;
  for (auto _ : state) {
    const patch::cplx y =
        LITERAL ? patch::RMUTAL_PLAIN(3.0f, 4.0f, G, 3.0f, 4.0f, 4.8f, 6.0f, 0.0f, NINT, 0.0f)
                : patch::RMUTAL(3.0f, 4.0f, G, 3.0f, 4.0f, 4.8f, 6.0f, 0.0f, NINT, 0.0f);
    benchmark::DoNotOptimize(y);
  }
  clock.report(state, 16.0 * NINT * NINT);
}
BENCHMARK(rmutal<true>)->Name("BM_RmutalLiteral")->Unit(benchmark::kMillisecond);

// The driver's sweep along the E plane.
void sweep(benchmark::State& state) {
  patchprog::SweepSetup s;
  s.cm = {3.0f, 4.0f};
  s.f = 4.8f;
  s.phi = 0.0f;
  s.p = 0.0f;
  s.Nint = NINT;
  bench::patch_sweep(state, patchprog::element("mcrect"), s, 16.0 * NINT * NINT);
}
BENCHMARK(sweep)
    ->Name("BM_Sweep1001")
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The same separation with 11 points, where the sampled rule costs least
// and the test for near contact (the 16 distances of the two outlines)
// weighs most.
void BM_RmutalFewPoints(benchmark::State& state) {
  float G = 0.0f;
  patch::MPPRD(4.0f, 3.0f, 4.8f, G);
  const bench::EvalClock clock;
  for (auto _ : state) {
    const patch::cplx y = patch::RMUTAL(3.0f, 4.0f, G, 3.0f, 4.0f, 4.8f, 6.0f, 0.0f, 11, 0.0f);
    benchmark::DoNotOptimize(y);
  }
  clock.report(state, 16.0 * 11 * 11);
}
BENCHMARK(BM_RmutalFewPoints)->Unit(benchmark::kMicrosecond);

// Near contact: the same patches along the E plane with a gap of 0.001,
// 0.01 and 0.1 wavelengths (6.246 cm), within five edge steps, where
// RMUTAL integrates the continuous currents on graded panels.
void BM_RmutalNearContact(benchmark::State& state) {
  const float gap = static_cast<float>(state.range(0)) / 1000.0f * (core::C_CM / 4.8f);
  const int n = static_cast<int>(state.range(1));
  float G = 0.0f;
  patch::MPPRD(4.0f, 3.0f, 4.8f, G);
  for (auto _ : state) {
    const patch::cplx y = patch::RMUTAL(3.0f, 4.0f, G, 3.0f, 4.0f, 4.8f, 3.0f + gap, 0.0f, n, 0.0f);
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK(BM_RmutalNearContact)
    ->ArgNames({"gap_thousandths", "Nint"})
    ->Args({1, 11})
    ->Args({10, 11})
    ->Args({100, 11})
    ->Args({1, 101})
    ->Unit(benchmark::kMillisecond);

const bool registered = [] {
  bench::per_isa("BM_Rmutal", rmutal<false>,
                 [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); });
  return true;
}();

// The self-conductance, once per run: a resonant patch, and the largest
// sides that are integrated (20 wavelengths), where the work is greatest.
void BM_SelfConductance(benchmark::State& state) {
  const float f = 3.0f, side = static_cast<float>(state.range(0)) / 10.0f * core::C_CM / f;
  for (auto _ : state) {
    float G = patch::rect_self_conductance(side, side, f);
    benchmark::DoNotOptimize(G);
  }
}
BENCHMARK(BM_SelfConductance)
    ->ArgName("tenths_of_a_wavelength")
    ->Arg(5)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace
