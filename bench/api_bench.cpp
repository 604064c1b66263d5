// One call of the C++ API for a single separation, on one thread and on
// every CPU, timed in turns in the same run: a process keeps one pool of
// workers, so asking for every CPU must not cost the call the start of its
// threads. Counters: us_1 and us_all (microseconds per call, the best of
// the rounds) and their ratio, all_over_1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "api/coupling.h"

namespace {

const std::vector<double> ONE_METRE = {1.0};

// The calls, each of one separation: two discs at 61 points, two
// rectangles at 41 points 10 cm apart, and two half-wave dipoles with 50
// points per arm (their self impedances included).
const std::function<void(int)> CALLS[] = {
    [](int threads) {
      benchmark::DoNotOptimize(mc::disc(0.0242, 2.45, {0.0, 0.0, 61}, ONE_METRE, threads));
    },
    [](int threads) {
      const std::vector<double> d = {0.1};
      benchmark::DoNotOptimize(mc::rect(0.0306, 0.04, 4.8, {0.0, 0.0, 41}, d, threads));
    },
    [](int threads) {
      mc::VeePair pair;
      pair.length_m = 0.5;
      pair.diameter_m = 0.001;
      pair.frequency_ghz = 0.2997925;
      pair.self_points = 50;
      pair.mutual_points = 50;
      benchmark::DoNotOptimize(mc::vee(pair, 0.0, ONE_METRE, threads));
    },
};

void BM_OneSeparationCall(benchmark::State& state) {
  const std::function<void(int)>& call = CALLS[state.range(0)];
  using clock = std::chrono::steady_clock;
  // Calls in rounds, one thread and every CPU in turn, so that a change
  // of the machine's load reaches both.
  constexpr int CALLS_PER_ROUND = 20;
  double best[2] = {1e30, 1e30};
  call(0);  // the pool's workers start here, once per process
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const auto t0 = clock::now();
      for (int c = 0; c < CALLS_PER_ROUND; ++c) call(k == 0 ? 1 : 0);
      const double t = std::chrono::duration<double>(clock::now() - t0).count();
      best[k] = std::min(best[k], t / CALLS_PER_ROUND);
    }
  }
  state.counters["us_1"] = best[0] * 1e6;
  state.counters["us_all"] = best[1] * 1e6;
  state.counters["all_over_1"] = best[1] / best[0];
}
BENCHMARK(BM_OneSeparationCall)
    ->ArgName("disc_rect_vee")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(50)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
