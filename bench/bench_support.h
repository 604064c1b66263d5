// What the benchmark programs share: a case run once per instruction set
// of the field kernel, the ns_per_eval counter (nanoseconds per dyadic
// evaluation per core) and the speedup of a sweep on all cores against one.
#pragma once

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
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

// The CPUs of this process's affinity mask, in order.
inline std::vector<int> allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &set)) cpus.push_back(c);
    }
  }
  return cpus;
}

// What the host gives: one thread per allowed CPU, each pinned to its own,
// computes item(c), item(c + T), ... of [0, count) with nothing shared
// between them but the read-only inputs, as independent pinned copies of a
// one-thread run would. Returns the summed rate of the copies, items per
// second (each copy's items over its own time, so that one copy delayed
// does not hide what the others reached).
inline double pinned_copies_rate(int count, const std::function<void(int)>& item) {
  const std::vector<int> cpus = allowed_cpus();
  const int T = static_cast<int>(cpus.size());
  std::vector<double> rate(cpus.size(), 0.0);
  std::atomic<int> ready{0};
  std::vector<std::thread> copies;
  for (int c = 0; c < T; ++c) {
    copies.emplace_back([&, c] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpus[c], &one);
      pthread_setaffinity_np(pthread_self(), sizeof one, &one);
      // All start together, so that they share the host as the sweep does.
      ready.fetch_add(1);
      while (ready.load() < T) {
      }
      using clock = std::chrono::steady_clock;
      const auto t0 = clock::now();
      int n = 0;
      for (int i = c; i < count; i += T, ++n) item(i);
      const double t = std::chrono::duration<double>(clock::now() - t0).count();
      rate[c] = t > 0.0 ? n / t : 0.0;
    });
  }
  for (std::thread& t : copies) t.join();
  double sum = 0.0;
  for (double r : rate) sum += r;
  return sum;
}

// The processor time of the whole process (s) and its involuntary context
// switches so far.
struct ProcessUsage {
  double cpu = 0.0;
  long preempted = 0;
  static ProcessUsage now() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval& t) { return t.tv_sec + 1e-6 * t.tv_usec; };
    return {seconds(u.ru_utime) + seconds(u.ru_stime), u.ru_nivcsw};
  }
};

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Runs `work` on one thread and then on all the CPUs the process may use,
// every iteration, with manual timing. Counters: ns_per_eval per core on
// all threads, ns_per_eval_1 on one, speedup (one thread's time over the
// median time on all) and threads; of the runs on all threads, busy (the
// processor time of the process over threads times the time: below 1 when
// threads wait or the host runs others) and preempted (involuntary context
// switches per run).
//
// With `item` (one of the `count` items of `work`, alone on the calling
// thread), each iteration runs `pairs` pairs of pinned copies
// (pinned_copies_rate) and `work` on all threads, back to back, in turns
// of order so that a drift of the host's load reaches both alike.
// `copies` is the median rate of the copies over one thread's rate (what
// the host gives), `of_copies` the median over the pairs of the rate on
// all threads over the copies' rate beside it.
inline void speedup(benchmark::State& state, double evals,
                    const std::function<void(core::Scheduler&)>& work, int count = 0,
                    const std::function<void(int)>& item = {}, int pairs = 5) {
  core::Scheduler one(1), all(0);
  using clock = std::chrono::steady_clock;
  auto timed = [](const std::function<void()>& f) {
    const auto t0 = clock::now();
    f();
    return std::chrono::duration<double>(clock::now() - t0).count();
  };
  double t_one = 0.0, cpu_all = 0.0, t_all_sum = 0.0;
  long preempted = 0;
  std::vector<double> t_all, copies, of_copies;
  auto run_all = [&] {
    const ProcessUsage u0 = ProcessUsage::now();
    const double t = timed([&] { work(all); });
    const ProcessUsage u1 = ProcessUsage::now();
    cpu_all += u1.cpu - u0.cpu;
    preempted += u1.preempted - u0.preempted;
    t_all_sum += t;
    t_all.push_back(t);
    return t;
  };
  work(all);  // first touches, outside the timing
  for (auto _ : state) {
    double t = timed([&] { work(one); });
    t_one += t;
    if (item) {
      for (int p = 0; p < pairs; ++p) {
        double rate_copies, t_pair;
        if (p % 2 == 0) {
          rate_copies = pinned_copies_rate(count, item);
          t_pair = run_all();
        } else {
          t_pair = run_all();
          rate_copies = pinned_copies_rate(count, item);
        }
        copies.push_back(rate_copies);
        of_copies.push_back(count / t_pair / rate_copies);
        t += t_pair;
      }
    } else {
      t += run_all();
    }
    state.SetIterationTime(t);
  }
  const double iterations = static_cast<double>(state.iterations());
  const double runs = static_cast<double>(t_all.size());
  const double t_all_median = median(t_all);
  state.counters["threads"] = all.threads();
  state.counters["ns_per_eval_1"] = t_one / (iterations * evals) * 1e9;
  state.counters["ns_per_eval"] = t_all_median * all.threads() / evals * 1e9;
  state.counters["speedup"] = t_one / iterations / t_all_median;
  state.counters["busy"] = cpu_all / (t_all_sum * all.threads());
  state.counters["preempted"] = static_cast<double>(preempted) / runs;
  if (item) {
    state.counters["copies"] = median(copies) / (iterations * count / t_one);
    state.counters["of_copies"] = median(of_copies);
  }
}

}  // namespace bench
