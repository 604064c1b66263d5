// What the benchmark programs share: a case run once per instruction set
// of the field kernel, the ns_per_eval counter (nanoseconds per dyadic
// evaluation per core) and the speedup of a sweep on all cores against one.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/scheduler.h"
#include "field/kernel.h"

namespace bench {

// The vector instruction sets this CPU has.
inline std::vector<field::Isa> vector_isas() {
  std::vector<field::Isa> isas;
  for (field::Isa isa : field::ALL_ISAS) {
    if (isa != field::Isa::SCALAR && field::isa_available(isa)) isas.push_back(isa);
  }
  return isas;
}

// Registers `body` as name/<set> for every vector set the CPU has, the
// kernel switched to that set while it runs; `configure` sets the units.
inline void per_isa(const std::string& name, const std::function<void(benchmark::State&)>& body,
                    const std::function<void(benchmark::internal::Benchmark*)>& configure) {
  for (field::Isa isa : vector_isas()) {
    configure(benchmark::RegisterBenchmark((name + "/" + field::isa_name(isa)).c_str(),
                                           [body, isa](benchmark::State& state) {
                                             const field::Isa before = field::kernel_isa();
                                             field::use_kernel_isa(isa);
                                             body(state);
                                             field::use_kernel_isa(before);
                                           }));
  }
}

// ns_per_eval: the processor time of this thread over the dyadic
// evaluations of all iterations. Start one before the benchmark loop and
// report after it.
class EvalClock {
 public:
  EvalClock() : start_(thread_seconds()) {}
  void report(benchmark::State& state, double evals_per_iteration) const {
    const double evals = evals_per_iteration * static_cast<double>(state.iterations());
    state.counters["ns_per_eval"] = (thread_seconds() - start_) / evals * 1e9;
  }

 private:
  static double thread_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  }
  double start_;
};

// Runs `work` on one thread and then on all the CPUs the process may use,
// every iteration, with manual timing of the two together. Counters:
// ns_per_eval per core on all threads, ns_per_eval_1 on one, speedup (the
// two times of the same run) and threads.
inline void speedup(benchmark::State& state, double evals,
                    const std::function<void(core::Scheduler&)>& work) {
  core::Scheduler one(1), all(0);
  using clock = std::chrono::steady_clock;
  double t_one = 0.0, t_all = 0.0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    work(one);
    const auto t1 = clock::now();
    work(all);
    const auto t2 = clock::now();
    t_one += std::chrono::duration<double>(t1 - t0).count();
    t_all += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  const double n = static_cast<double>(state.iterations()) * evals;
  state.counters["threads"] = all.threads();
  state.counters["ns_per_eval_1"] = t_one / n * 1e9;
  state.counters["ns_per_eval"] = t_all * all.threads() / n * 1e9;
  state.counters["speedup"] = t_one / t_all;
}

}  // namespace bench
