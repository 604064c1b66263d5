// Arrays: the fill of a 32 x 32 grid of rectangles at 11 points on all
// cores (pairs_per_s: pairs of the matrix filled per second), the pairs per
// second of one core for each element where every pair is computed (an
// irregular layout), S of 1024 elements against the LAPACK calls it makes,
// and the peak memory of a 4096-element fill and S; and what a polarized
// array of 1024 elements costs: the modes' pair calls, the solve of the
// 2N-port that reduces them, and S.
//
// Run the peak-memory case alone, as its figure is the process's peak:
//   build/bench/array_bench --benchmark_filter=Peak
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <complex>
#include <random>
#include <vector>

#include "api/array.h"
#include "array/element.h"
#include "array/fill.h"
#include "array/layout.h"
#include "array/polarized.h"
#include "array/sparams.h"
#include "core/scheduler.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr double LAMBDA = 0.2997925 / 4.8;

// The rectangle of the examples, three quarters of a wavelength apart.
mc::Element rect(int points) { return mc::RectElement{0.0306, 0.04, 4.8, points, 0.0}; }

double pairs(int N) { return 0.5 * N * (N - 1.0); }

void BM_Fill32x32Rect11(benchmark::State& state) {
  const mc::Array a(rect(11), mc::Grid{32, 32, 0.75 * LAMBDA, 0.75 * LAMBDA});
  a.matrix(0, 0);  // the self term and the tables once, as a run has them
  for (auto _ : state) benchmark::DoNotOptimize(a.matrix(0, 0));
  state.counters["pairs_per_s"] =
      benchmark::Counter(pairs(a.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = core::available_cpus();
}
BENCHMARK(BM_Fill32x32Rect11)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Elements scattered so that every pair has an offset of its own: the pair
// calls of one core, per second.
std::vector<mc::Position> scattered(int n, double spacing) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-0.1 * spacing, 0.1 * spacing);
  std::vector<mc::Position> p;
  for (int k = 0; k < n; ++k)
    p.push_back({(k % 20) * spacing + u(rng), (k / 20) * spacing + u(rng), 0.0});
  return p;
}

void one_core(benchmark::State& state, const mc::Element& e, double spacing) {
  const mc::Array a(e, scattered(200, spacing));
  a.matrix(0, 1);
  for (auto _ : state) benchmark::DoNotOptimize(a.matrix(0, 1));
  state.counters["pairs_per_s"] =
      benchmark::Counter(pairs(a.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(one_core, rect_11, rect(11), 0.9 * LAMBDA)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(one_core, rect_21, rect(21), 0.9 * LAMBDA)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(one_core, square_11, mc::Element(mc::SquareElement{0.02, 4.8, 11, 0.0}),
                  0.9 * LAMBDA)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(one_core, disc_11, mc::Element(mc::DiscElement{0.0125, 4.8, 11, 0.0}),
                  0.9 * LAMBDA)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(one_core, vee_nm20,
                  mc::Element(mc::VeeElement{0.5, 0.01, 0.0, {0.2997925}, 100, 20, false}), 0.9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(one_core, vee_nm50,
                  mc::Element(mc::VeeElement{0.5, 0.01, 0.0, {0.2997925}, 100, 50, false}), 0.9)
    ->Unit(benchmark::kMillisecond);

// S of a 32 x 32 grid against the LAPACK calls alone (zgetrf and zgetri of
// the same matrix), timed in the same iterations.
void BM_S1024(benchmark::State& state) {
  const mc::Array a(rect(11), mc::Grid{32, 32, 0.75 * LAMBDA, 0.75 * LAMBDA});
  const std::vector<mc::complex> M = a.matrix(0, 0);
  mc::Reference ref;
  double t_s = 0.0, t_lapack = 0.0;
  for (auto _ : state) {
    std::vector<std::complex<double>> A(M.begin(), M.end());
    for (int m = 0; m < a.size(); ++m) A[m * a.size() + m] += 1.0 / 50.0;
    const auto t0 = clock_type::now();
    benchmark::DoNotOptimize(a.s(M, ref, 0));
    const auto t1 = clock_type::now();
    array::invert_in_place(A, a.size(), 0);
    const auto t2 = clock_type::now();
    benchmark::DoNotOptimize(A.data());
    t_s += std::chrono::duration<double>(t1 - t0).count();
    t_lapack += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["s_ms"] = t_s / n * 1e3;
  state.counters["lapack_ms"] = t_lapack / n * 1e3;
  state.counters["s_over_lapack"] = t_s / t_lapack;
}
BENCHMARK(BM_S1024)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// A 64 x 64 grid: its fill and S, and the peak resident memory of the
// process when both are done.
void BM_Peak4096FillAndS(benchmark::State& state) {
  const mc::Array a(rect(11), mc::Grid{64, 64, 0.75 * LAMBDA, 0.75 * LAMBDA});
  mc::Reference ref;
  double t_fill = 0.0, t_s = 0.0;
  for (auto _ : state) {
    const auto t0 = clock_type::now();
    const std::vector<mc::complex> M = a.matrix(0, 0);
    const auto t1 = clock_type::now();
    benchmark::DoNotOptimize(a.s(M, ref, 0));
    const auto t2 = clock_type::now();
    t_fill += std::chrono::duration<double>(t1 - t0).count();
    t_s += std::chrono::duration<double>(t2 - t1).count();
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const double n = static_cast<double>(state.iterations());
  state.counters["fill_s"] = t_fill / n;
  state.counters["s_s"] = t_s / n;
  state.counters["peak_rss_mb"] = static_cast<double>(u.ru_maxrss) / 1024.0;
  // What the matrix (complex64) and the matrix being inverted
  // (complex128) take between them.
  state.counters["matrices_mb"] = 24.0 * a.size() * a.size() / (1024.0 * 1024.0);
}
BENCHMARK(BM_Peak4096FillAndS)->Unit(benchmark::kSecond)->Iterations(1);

// A 32 x 32 grid of circularly polarized squares at 11 points: the fill of
// its 2N-port of modes, the reduction to the feeds (one solve of 2048 with
// 1024 right-hand sides, one of 1024), and S of the result, on all cores.
void BM_Polarized1024(benchmark::State& state) {
  const float G = mc::square_self_conductance(0.02, 4.8);
  const array::Element e =
      array::Element::patch(array::Kind::SQUARE, {2.0f, 0.0f}, 4.8f, 11, 1.0f, G);
  const array::Layout l = array::Layout::grid(32, 32, 0.75 * LAMBDA, 0.75 * LAMBDA, 0.0, 0.0);
  const int N = l.size();
  core::Scheduler threads(0);
  const std::vector<std::complex<double>> R(N, 50.0);
  double t_modes = 0.0, t_reduce = 0.0, t_s = 0.0;
  for (auto _ : state) {
    const auto t0 = clock_type::now();
    std::vector<mc::complex> modes = array::fill_modes(e, l, threads);
    const auto t1 = clock_type::now();
    const std::vector<mc::complex> Y = array::reduce_modes(std::move(modes), N, G, 1.0f, 0);
    const auto t2 = clock_type::now();
    benchmark::DoNotOptimize(array::s_parameters(Y, N, false, R, 0));
    const auto t3 = clock_type::now();
    t_modes += std::chrono::duration<double>(t1 - t0).count();
    t_reduce += std::chrono::duration<double>(t2 - t1).count();
    t_s += std::chrono::duration<double>(t3 - t2).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["modes_ms"] = t_modes / n * 1e3;
  state.counters["reduce_ms"] = t_reduce / n * 1e3;
  state.counters["s_ms"] = t_s / n * 1e3;
  state.counters["reduce_over_s"] = t_reduce / t_s;
}
BENCHMARK(BM_Polarized1024)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
