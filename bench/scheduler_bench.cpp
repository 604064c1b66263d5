// The scheduler alone: 10^4 items of a few microseconds each (about 3, 5
// and 36) on one core and on all, against pinned copies; and the cost of a
// job of one item, on one thread and on all.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "core/scheduler.h"

namespace {

// Work whose result depends on its index only: `units` steps of a
// recurrence that the compiler cannot shorten.
double spin(std::int64_t i, int units) {
  double x = 1.0 + static_cast<double>(i % 97);
  for (int k = 0; k < units; ++k) x = std::sqrt(x + k) + 0.5;
  return x;
}

// Steps of spin that take about `ns` nanoseconds on this machine.
int units_for(double ns) {
  constexpr int PROBE = 200000;
  using clock = std::chrono::steady_clock;
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = clock::now();
    benchmark::DoNotOptimize(spin(round, PROBE));
    best = std::min(best, std::chrono::duration<double, std::nano>(clock::now() - t0).count());
  }
  return std::max(1, static_cast<int>(ns / (best / PROBE)));
}

void BM_FineItems(benchmark::State& state) {
  constexpr int COUNT = 10000;
  const int units = units_for(static_cast<double>(state.range(0)) * 1000.0);
  std::vector<double> out(COUNT);
  bench::speedup(
      state, COUNT,
      [&](core::Scheduler& threads) {
        threads.run(COUNT, [&](int i) { out[i] = spin(i, units); });
        benchmark::DoNotOptimize(out.data());
      },
      COUNT, [&](int i) { out[i] = spin(i, units); });
  // ns_per_eval is here the time of one item.
  state.counters["item_us"] = state.counters["ns_per_eval_1"] / 1000.0;
}
BENCHMARK(BM_FineItems)
    ->ArgName("item_us")
    ->Arg(3)
    ->Arg(5)
    ->Arg(36)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// A job of one item of about 1 us: what starting a job costs the caller.
void BM_OneItemJob(benchmark::State& state) {
  core::Scheduler threads(static_cast<int>(state.range(0)));
  const int units = units_for(1000.0);
  double out = 0.0;
  for (auto _ : state) {
    threads.run(1, [&](int i) { out = spin(i, units); });
    benchmark::DoNotOptimize(out);
  }
  state.counters["threads"] = threads.threads();
}
BENCHMARK(BM_OneItemJob)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
