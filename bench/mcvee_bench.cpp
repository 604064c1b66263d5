// One separation of mcvee (the mutual impedance of the test dipole in the
// field of the loaded table of dipole 2, then the two-port reduction), with
// NM = 250 points per arm, in free space and over ground, by the plain
// integral and by groups of test points; a whole radial line of 21
// separations, the plain serial baseline against the program's path serial
// and on all cores; and the field over that table, by the full path, the
// electric-only path and a group of points at once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "io/io.h"
#include "mcvee/current.h"
#include "mcvee/current_file.h"
#include "mcvee/impedance.h"
#include "mcvee/sweep.h"

namespace {

using mcvee::cplx;
using mcvee::CVec;
using mcvee::RVec;

constexpr int NM = 250;
constexpr float F = 0.2997925f;  // lambda = 1 m
constexpr float L = 0.5f;
const RVec UA = {1, 0, 0}, UB = {-1, 0, 0};

// Half-wave dipoles 0.25 m over ground when `ground`; the table of dipole 2
// (with its image over ground) is written and loaded once.
void load_table(bool ground) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / "mcvee_bench.cur").string();
  if (!io::is_open(io::CURRENT_FILE)) io::open_direct(io::CURRENT_FILE, path, 76);
  const RVec C2 = {0, 0, ground ? 0.25f : 0.0f};
  mcvee::VDICUR(F, C2, L, UA, UB, NM, 1.0f, 0, io::CURRENT_FILE);
  if (ground) mcvee::VDICUR(F, C2, L, UA, UB, NM, 1.0f, 1, io::CURRENT_FILE);
  mcvee::CURCOM(io::CURRENT_FILE);
}

// plain = 1 integrates one test point at a time (the reference path),
// plain = 0 a group of test points at a time, as the program does.
void BM_Separation(benchmark::State& state) {
  const bool ground = state.range(0) != 0;
  const bool plain = state.range(1) != 0;
  load_table(ground);
  const mcvee::Z2x2 Zself = {cplx(73.06f, 40.64f), cplx(0, 0), cplx(0, 0), cplx(73.06f, 40.64f)};
  const RVec C1 = {0.0f, 0.5f, ground ? 0.25f : 0.0f};
  for (auto _ : state) {
    mcvee::Z2x2 Z = Zself;
    if (plain) {
      mcvee::VDIMUC_PLAIN(C1, L, L, UA, UB, NM, Z[1]);
    } else {
      mcvee::VDIMUC(C1, L, L, UA, UB, NM, Z[1]);
    }
    Z[2] = Z[1];
    float coupling;
    cplx Zin;
    mcvee::ZRES(Z, std::conj(Z[0]), std::conj(Z[3]), coupling, Zin);
    benchmark::DoNotOptimize(coupling);
    benchmark::DoNotOptimize(Zin);
  }
  state.counters["elements"] = mcvee::CURRENP.N;
  // Element evaluations per second: 2 NM test points over the whole table.
  state.counters["evals/s"] = benchmark::Counter(
      static_cast<double>(2 * NM) * mcvee::CURRENP.N * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Separation)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"ground", "plain"})
    ->Unit(benchmark::kMillisecond);

// 21 separations side by side, 0.25 to 1.25 wavelengths.
constexpr int SWEEP = 21;

mcvee::RadialLine sweep_line(bool ground) {
  mcvee::RadialLine line;
  line.phi = 90.0f;
  line.start = 0.25f;
  line.step = 0.05f;
  line.mode = 2;
  line.lambda = 0.2997925f / F;
  line.height = ground ? 0.25f : 0.0f;
  line.L = L;
  line.uA = UA;
  line.uB = UB;
  line.NM = NM;
  return line;
}

void sweep_counters(benchmark::State& state, int threads) {
  state.counters["threads"] = threads;
  state.counters["separations/s"] =
      benchmark::Counter(static_cast<double>(SWEEP) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// The sweep as the program computes it: threads = 1 is the serial path, 0
// all cores.
void BM_Sweep(benchmark::State& state) {
  const bool ground = state.range(0) != 0;
  const int threads = static_cast<int>(state.range(1));
  load_table(ground);
  const mcvee::RadialLine line = sweep_line(ground);
  cplx Z21[SWEEP];
  core::Scheduler scheduler(threads);
  for (auto _ : state) {
    mcvee::compute_separations(line, 1, SWEEP, Z21, scheduler);
    benchmark::DoNotOptimize(Z21);
  }
  sweep_counters(state, scheduler.threads());
}

// The baseline: one separation after the other, each by the plain integral.
void BM_SweepPlainSerial(benchmark::State& state) {
  const bool ground = state.range(0) != 0;
  load_table(ground);
  const mcvee::RadialLine line = sweep_line(ground);
  cplx Z21[SWEEP];
  for (auto _ : state) {
    for (int i = 1; i <= SWEEP; ++i) {
      const RVec C1 = mcvee::dipole1_centre(line, mcvee::separation(line, i));
      mcvee::VDIMUC_PLAIN(C1, L, L, UA, UB, NM, Z21[i - 1]);
    }
    benchmark::DoNotOptimize(Z21);
  }
  sweep_counters(state, 1);
}
BENCHMARK(BM_SweepPlainSerial)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("ground")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sweep)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"ground", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_FieldFull(benchmark::State& state) {
  load_table(false);
  const RVec R = {0.1f, 0.5f, 0.0f};
  for (auto _ : state) {
    CVec E, H;
    mcvee::NFPATR(RVec{0, 0, 0}, mcvee::BLOCKN, nullptr, R, E, H);
    benchmark::DoNotOptimize(E);
    benchmark::DoNotOptimize(H);
  }
}
BENCHMARK(BM_FieldFull)->Unit(benchmark::kMicrosecond);

void BM_FieldElectricOnly(benchmark::State& state) {
  load_table(false);
  const RVec R = {0.1f, 0.5f, 0.0f};
  for (auto _ : state) {
    CVec E;
    mcvee::NFPATR_E(R, E);
    benchmark::DoNotOptimize(E);
  }
}
BENCHMARK(BM_FieldElectricOnly)->Unit(benchmark::kMicrosecond);

// The electric field at a group of FIELD_LANES points at once; per point.
void BM_FieldElectricPoints(benchmark::State& state) {
  load_table(false);
  RVec R[mcvee::FIELD_LANES];
  for (int j = 0; j < mcvee::FIELD_LANES; ++j) R[j] = {0.1f + 0.01f * j, 0.5f, 0.0f};
  for (auto _ : state) {
    CVec E[mcvee::FIELD_LANES];
    mcvee::NFPATR_E_POINTS(R, mcvee::FIELD_LANES, E);
    benchmark::DoNotOptimize(E);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * mcvee::FIELD_LANES);
  state.counters["per point"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * mcvee::FIELD_LANES,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FieldElectricPoints)->Unit(benchmark::kMicrosecond);

}  // namespace
