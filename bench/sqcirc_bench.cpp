// The hot paths of the square and circular patch programs: 16 Nint^2 dyadic
// evaluations per separation for the square (four edges on each patch),
// Nint^2 for the disc (one rim each).
#include <benchmark/benchmark.h>

#include "mccirc/circle.h"
#include "mcsqr/square.h"

namespace {

using Mutual = field::cplx (*)(float, float, float, float, float, int, float);

// Squares of 4 cm at 2.45 GHz, the second 12 cm away along x; the batch path
// and the plain reference, which give the same Y21 to the bit.
template <Mutual SMUTAL>
void BM_SmutalOneSeparation(benchmark::State& state) {
  const int Nint = static_cast<int>(state.range(0));
  for (auto _ : state) {
    field::cplx y = SMUTAL(4.0f, 4.0f, 2.45f, 12.0f, 0.0f, Nint, 0.0f);
    benchmark::DoNotOptimize(y);
  }
  state.counters["GREJC/s"] =
      benchmark::Counter(16.0 * Nint * Nint, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SmutalOneSeparation<mcsqr::SMUTAL>)
    ->Name("BM_SmutalOneSeparation/batch")
    ->Arg(21)
    ->Arg(101)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmutalOneSeparation<mcsqr::SMUTAL_PLAIN>)
    ->Name("BM_SmutalOneSeparation/plain")
    ->Arg(21)
    ->Arg(101)
    ->Unit(benchmark::kMillisecond);

// Discs of radius 2.42 cm at 2.45 GHz, the second 12 cm away along 45
// degrees, right-hand circular polarization; batch and plain as above.
template <Mutual CMUTAL>
void BM_CmutalOneSeparation(benchmark::State& state) {
  const int Nint = static_cast<int>(state.range(0));
  for (auto _ : state) {
    field::cplx y = CMUTAL(2.42f, 2.42f, 2.45f, 8.485281f, 8.485281f, Nint, -1.0f);
    benchmark::DoNotOptimize(y);
  }
  state.counters["GREJC/s"] =
      benchmark::Counter(1.0 * Nint * Nint, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CmutalOneSeparation<mccirc::CMUTAL>)
    ->Name("BM_CmutalOneSeparation/batch")
    ->Arg(31)
    ->Arg(101)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CmutalOneSeparation<mccirc::CMUTAL_PLAIN>)
    ->Name("BM_CmutalOneSeparation/plain")
    ->Arg(31)
    ->Arg(101)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
