// One separation of mcvee (the mutual impedance of the test dipole in the
// field of the loaded table of dipole 2, then the two-port reduction), with
// NM = 250 points per arm, in free space and over ground; and one field
// evaluation over that table, by the full path and the electric-only path.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "io/io.h"
#include "mcvee/current.h"
#include "mcvee/impedance.h"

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

void BM_Separation(benchmark::State& state) {
  const bool ground = state.range(0) != 0;
  load_table(ground);
  const mcvee::Z2x2 Zself = {cplx(73.06f, 40.64f), cplx(0, 0), cplx(0, 0), cplx(73.06f, 40.64f)};
  const RVec C1 = {0.0f, 0.5f, ground ? 0.25f : 0.0f};
  for (auto _ : state) {
    mcvee::Z2x2 Z = Zself;
    mcvee::VDIMUC(C1, L, L, UA, UB, NM, Z[1]);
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
BENCHMARK(BM_Separation)->Arg(0)->ArgName("ground")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Separation)->Arg(1)->ArgName("ground")->Unit(benchmark::kMillisecond);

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

}  // namespace
