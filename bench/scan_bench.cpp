// Scanning arrays over 181 directions (theta from -90 to 90 degrees in the
// E plane), through the API as a run of mcarray makes it, each iteration
// from a new mc::Array so that the pair tables count too:
// - 32 x 32 square patches at 11 points, with generators: matrix,
//   factorisation and all directions;
// - 100 x 100 half-wave dipoles with imposed currents, by FFT and by the
//   direct sum over the offsets (no N x N matrix), with the peak memory;
// - 64 x 64 square patches with generators.
// Counters: threads (the CPUs the process may use), load (the machine's
// one-minute load average as the case began) and peak_mb (the resident
// peak of the process while the case ran, where Linux lets it be reset;
// else the peak of the whole run so far).
//
//   build-bench/bench/scan_bench --benchmark_filter=Scan100
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/array.h"
#include "api/scan.h"
#include "array/dense.h"
#include "array/layout.h"
#include "array/scan.h"
#include "core/scheduler.h"

namespace {

constexpr double F_GHZ = 4.8;
constexpr double LAMBDA = 0.2997925 / F_GHZ;

// The square patch of side 0.35 wavelength in a cell of half a wavelength.
mc::Array patches(int n) {
  return mc::Array(mc::SquareElement{0.35 * LAMBDA, F_GHZ, 11, 0.0},
                   mc::Grid{n, n, 0.5 * LAMBDA, 0.5 * LAMBDA});
}

// Half-wave dipoles (a wavelength of 1 m), 0.7 wavelength apart along
// their wires and 0.5 side by side.
mc::Array dipoles(int n) {
  return mc::Array(mc::VeeElement{0.5, 0.01, 0.0, {0.2997925}, 250, 50, false},
                   mc::Grid{n, n, 0.7, 0.5});
}

mc::ScanRequest request(mc::Drive drive, mc::ScanProduct product = mc::ScanProduct::AUTO) {
  std::vector<double> theta;
  for (int t = -90; t <= 90; ++t) theta.push_back(t);
  mc::ScanRequest r;
  r.directions = mc::theta_sweep(theta, 0.0);
  r.drive = drive;
  r.product = product;
  return r;
}

double load_average() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// VmHWM of /proc/self/status in MB; 0 where there is none.
double peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kb = 0.0;
      status >> kb;
      return kb / 1024.0;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0.0;
}

// Resets the resident peak to what the process holds now (Linux 4.0 on).
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void conditions(benchmark::State& state, double load) {
  state.counters["threads"] = core::available_cpus();
  state.counters["load"] = load;
  state.counters["peak_mb"] = peak_mb();
}

// Arg: the threads of the scan (0: every CPU).
void scan_case(benchmark::State& state, mc::Array (*make)(int), int n, mc::Drive drive,
               mc::ScanProduct product) {
  const double load = load_average();
  reset_peak();
  const mc::ScanRequest r = request(drive, product);
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const mc::Array a = make(n);
    benchmark::DoNotOptimize(mc::scan(a, r, threads).gamma.data());
  }
  conditions(state, load);
  state.counters["threads"] = threads > 0 ? threads : core::available_cpus();
}

using seconds = std::chrono::duration<double>;
using clock_type = std::chrono::steady_clock;

// The dense algebra of `inner`, timed: the factorisations, the solves and
// the products each add their wall time to their own sum.
class TimedAlgebra : public array::DenseAlgebra {
 public:
  explicit TimedAlgebra(std::unique_ptr<array::DenseAlgebra> inner) : inner_(std::move(inner)) {}
  std::unique_ptr<array::Factored> factor(std::vector<array::zcplx> A, int N) const override {
    const auto t0 = clock_type::now();
    std::unique_ptr<array::Factored> f = inner_->factor(std::move(A), N);
    factor_s += seconds(clock_type::now() - t0).count();
    return std::make_unique<Solves>(std::move(f), solve_s);
  }
  void multiply(const array::zcplx* A, int rows, int columns, const array::zcplx* X, int count,
                array::zcplx* Y) const override {
    const auto t0 = clock_type::now();
    inner_->multiply(A, rows, columns, X, count, Y);
    multiply_s += seconds(clock_type::now() - t0).count();
  }
  mutable double factor_s = 0.0, solve_s = 0.0, multiply_s = 0.0;

 private:
  class Solves : public array::Factored {
   public:
    Solves(std::unique_ptr<array::Factored> f, double& sum) : f_(std::move(f)), sum_(sum) {}
    int size() const override { return f_->size(); }
    void solve(array::zcplx* B, int count) const override {
      const auto t0 = clock_type::now();
      f_->solve(B, count);
      sum_ += seconds(clock_type::now() - t0).count();
    }

   private:
    std::unique_ptr<array::Factored> f_;
    double& sum_;
  };
  std::unique_ptr<array::DenseAlgebra> inner_;
};

// The generators' scan of n x n patches at the layer below the API, so
// that its stages can be timed: fill (the matrix, from a new array),
// factor and solve (the dense algebra), and the rest: Y + G allocated
// (zero-filled by one thread) and formed by columns in double precision,
// the excitations and the waves. Arg: threads.
void generator_stages(benchmark::State& state, int n) {
  const double load = load_average();
  const int threads = static_cast<int>(state.range(0));
  const mc::ScanRequest r = request(mc::Drive::GENERATORS);
  array::ScanSetup s;
  s.impedance = false;
  s.k = 2.0 * M_PI / LAMBDA;
  for (const mc::Direction& d : r.directions) {
    s.theta_deg.push_back(d.theta_deg);
    s.phi_deg.push_back(d.phi_deg);
  }
  s.weights.assign(static_cast<std::size_t>(n) * n, 1.0);
  const array::Layout l = array::Layout::grid(n, n, 0.5 * LAMBDA, 0.5 * LAMBDA, 0.0, 0.0);
  core::Scheduler scheduler(threads);
  TimedAlgebra algebra(array::lapack(threads));
  double fill_s = 0.0, total_s = 0.0;
  for (auto _ : state) {
    const auto t0 = clock_type::now();
    const mc::Array a = patches(n);
    const mc::complex G = a.self_terms(0, threads)[0];
    s.reference.assign(s.weights.size(), 1.0 / array::zcplx(G.real(), G.imag()));
    std::vector<mc::complex> M = a.matrix(0, threads);
    const auto t1 = clock_type::now();
    benchmark::DoNotOptimize(array::scan_generators(std::move(M), l, s, algebra, scheduler));
    const auto t2 = clock_type::now();
    fill_s += seconds(t1 - t0).count();
    total_s += seconds(t2 - t0).count();
  }
  const double k = static_cast<double>(state.iterations());
  state.counters["fill_s"] = fill_s / k;
  state.counters["factor_s"] = algebra.factor_s / k;
  state.counters["solve_s"] = algebra.solve_s / k;
  state.counters["rest_s"] = (total_s - fill_s - algebra.factor_s - algebra.solve_s) / k;
  conditions(state, load);
  state.counters["threads"] = scheduler.threads();
}

// All CPUs, then 1, 4 and 8 threads.
void thread_counts(benchmark::internal::Benchmark* b) { b->Arg(0)->Arg(1)->Arg(4)->Arg(8); }

void BM_Scan32x32Generators(benchmark::State& state) {
  scan_case(state, patches, 32, mc::Drive::GENERATORS, mc::ScanProduct::AUTO);
}
BENCHMARK(BM_Scan32x32Generators)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Apply(thread_counts);

void BM_Stages32x32Generators(benchmark::State& state) { generator_stages(state, 32); }
BENCHMARK(BM_Stages32x32Generators)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Apply(thread_counts);

void BM_Scan100x100Imposed(benchmark::State& state, mc::ScanProduct product) {
  scan_case(state, dipoles, 100, mc::Drive::IMPOSED, product);
}
BENCHMARK_CAPTURE(BM_Scan100x100Imposed, fft, mc::ScanProduct::FFT)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Arg(0);
BENCHMARK_CAPTURE(BM_Scan100x100Imposed, direct, mc::ScanProduct::DIRECT)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Arg(0);

void BM_Scan64x64Generators(benchmark::State& state) {
  scan_case(state, patches, 64, mc::Drive::GENERATORS, mc::ScanProduct::AUTO);
}
BENCHMARK(BM_Scan64x64Generators)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Arg(0);

void BM_Stages64x64Generators(benchmark::State& state) { generator_stages(state, 64); }
BENCHMARK(BM_Stages64x64Generators)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Apply(thread_counts);

}  // namespace
