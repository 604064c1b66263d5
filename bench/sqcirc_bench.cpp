// mcsqr and mccirc: one separation at Nint = 101, SMUTAL (16 Nint^2 dyadic
// evaluations, four edges on each patch) and CMUTAL (Nint^2, one rim each),
// by the literal path and on every instruction set; two discs near contact;
// the mutual admittances of both modes that a polarization takes; a whole
// sweep of 1001 separations of each on one core, on all, and as pinned
// copies.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "patch/circle.h"
#include "patch/square.h"
#include "patch_sweep.h"
#include "patchprog/elements.h"

namespace {

constexpr int NINT = 101;

// Squares of 4 cm at 2.45 GHz, the second 12 cm away along x.
template <bool LITERAL>
void smutal(benchmark::State& state) {
  const bench::EvalClock clock;
  for (auto _ : state) {
    const field::cplx y = LITERAL ? mcsqr::SMUTAL_PLAIN(4.0f, 4.0f, 2.45f, 12.0f, 0.0f, NINT, 0.0f)
                                  : mcsqr::SMUTAL(4.0f, 4.0f, 2.45f, 12.0f, 0.0f, NINT, 0.0f);
    benchmark::DoNotOptimize(y);
  }
  clock.report(state, 16.0 * NINT * NINT);
}
BENCHMARK(smutal<true>)->Name("BM_SmutalLiteral")->Unit(benchmark::kMillisecond);

// Discs of radius 2.42 cm at 2.45 GHz, the second 12 cm away along 45
// degrees, right-hand circular polarization.
template <bool LITERAL>
void cmutal(benchmark::State& state) {
  const bench::EvalClock clock;
  for (auto _ : state) {
    const field::cplx y =
        LITERAL ? mccirc::CMUTAL_PLAIN(2.42f, 2.42f, 2.45f, 8.485281f, 8.485281f, NINT, -1.0f)
                : mccirc::CMUTAL(2.42f, 2.42f, 2.45f, 8.485281f, 8.485281f, NINT, -1.0f);
    benchmark::DoNotOptimize(y);
  }
  clock.report(state, 1.0 * NINT * NINT);
}
BENCHMARK(cmutal<true>)->Name("BM_CmutalLiteral")->Unit(benchmark::kMicrosecond);

// Near contact: the same discs along 45 degrees with a gap of 0.001 and
// 0.01 wavelengths (12.24 cm), integrated on graded panels.
void BM_CmutalNearContact(benchmark::State& state) {
  const float gap = static_cast<float>(state.range(0)) / 1000.0f * (29.97925f / 2.45f);
  const float d = (2.0f * 2.42f + gap) / 1.414214f;
  for (auto _ : state) {
    const field::cplx y = mccirc::CMUTAL(2.42f, 2.42f, 2.45f, d, d, NINT, -1.0f);
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK(BM_CmutalNearContact)
    ->ArgName("gap_thousandths")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);

// With a polarization the engine takes the mutual admittances of both
// linear modes instead: two fields at every point of the second patch,
// four reactions; near contact four converged integrals.
void BM_SmutalModes(benchmark::State& state) {
  const bench::EvalClock clock;
  for (auto _ : state) {
    const patch::ModeMutuals M = mcsqr::SMUTAL_MODES(4.0f, 4.0f, 2.45f, 12.0f, 0.0f, NINT);
    benchmark::DoNotOptimize(M);
  }
  clock.report(state, 2.0 * 16.0 * NINT * NINT);
}
BENCHMARK(BM_SmutalModes)->Unit(benchmark::kMillisecond);

void BM_CmutalModes(benchmark::State& state) {
  const float gap = static_cast<float>(state.range(0)) / 1000.0f * (29.97925f / 2.45f);
  const float d = (2.0f * 2.42f + gap) / 1.414214f;
  for (auto _ : state) {
    const patch::ModeMutuals M = mccirc::CMUTAL_MODES(2.42f, 2.42f, 2.45f, d, d, NINT);
    benchmark::DoNotOptimize(M);
  }
}
// Far (the 12 cm of BM_Cmutal) and near contact.
BENCHMARK(BM_CmutalModes)
    ->ArgName("gap_thousandths")
    ->Arg(574)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The driver's sweep of the squares along the E plane and of the discs
// along 45 degrees (right-hand circular, so both linear modes of each).
void sweep(benchmark::State& state) {
  const bool disc = state.range(0) != 0;
  patchprog::SweepSetup s;
  s.cm = {disc ? 2.42f : 4.0f, 0.0f};
  s.f = 2.45f;
  s.phi = disc ? 45.0f : 0.0f;
  s.p = disc ? -1.0f : 0.0f;
  s.Nint = NINT;
  bench::patch_sweep(state, patchprog::element(disc ? "mccirc" : "mcsqr"), s,
                     (disc ? 2.0 : 16.0) * NINT * NINT);
}
BENCHMARK(sweep)
    ->Name("BM_Sweep1001")
    ->ArgName("disc")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

const bool registered = [] {
  bench::per_isa("BM_Smutal", smutal<false>,
                 [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); });
  bench::per_isa("BM_Cmutal", cmutal<false>,
                 [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond); });
  return true;
}();

}  // namespace
