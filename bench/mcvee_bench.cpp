// mcvee: one separation (the mutual impedance of the test dipole in the
// field of the loaded table of dipole 2, NM = 250 points per arm) in free
// space and over ground, by the literal integral (GREJC then CMTMUL for
// every element) and on every instruction set; one separation close in;
// the self impedance on one core and on all; a whole radial line of 1001
// separations on one core and on all.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "io/io.h"
#include "mcvee/current_file.h"
#include "vee/current.h"
#include "vee/impedance.h"
#include "vee/sweep.h"

namespace {

using mcvee::cplx;
using mcvee::RVec;

constexpr int NM = 250;
constexpr float F = 0.2997925f;  // lambda = 1 m
constexpr float L = 0.5f;
const RVec UA = {1, 0, 0}, UB = {-1, 0, 0};

void open_current_file() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / "mcvee_bench.cur").string();
  if (!io::is_open(io::CURRENT_FILE)) io::open_direct(io::CURRENT_FILE, path, 76);
}

// Half-wave dipoles 0.25 m over ground when `ground`; the table of dipole 2
// (with its image over ground) is written and loaded.
void load_table(bool ground) {
  open_current_file();
  const RVec C2 = {0, 0, ground ? 0.25f : 0.0f};
  mcvee::VDICUR(F, C2, L, UA, UB, NM, 1.0f, 0, io::CURRENT_FILE);
  if (ground) mcvee::VDICUR(F, C2, L, UA, UB, NM, 1.0f, 1, io::CURRENT_FILE);
  mcvee::CURCOM(io::CURRENT_FILE);
}

// Dipole 1 half a wavelength to the side.
template <bool LITERAL>
void separation(benchmark::State& state) {
  const bool ground = state.range(0) != 0;
  load_table(ground);
  const RVec C1 = {0.0f, 0.5f, ground ? 0.25f : 0.0f};
  const bench::EvalClock clock;
  for (auto _ : state) {
    cplx Z21;
    if (LITERAL) {
      mcvee::VDIMUC_PLAIN(mcvee::loaded_table(), C1, L, L, UA, UB, NM, Z21);
    } else {
      mcvee::VDIMUC(mcvee::loaded_table(), C1, L, L, UA, UB, NM, Z21);
    }
    benchmark::DoNotOptimize(Z21);
  }
  clock.report(state, 2.0 * NM * mcvee::CURRENP.N);
}
BENCHMARK(separation<true>)
    ->Name("BM_SeparationLiteral")
    ->ArgName("ground")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// A radial line along the H plane from `start` wavelengths in steps of a
// hundredth, nm points per arm, at the height of dipole 2.
mcvee::RadialLine h_plane(float start, int nm, bool ground) {
  mcvee::RadialLine line;
  line.phi = 90.0f;
  line.start = start;
  line.step = 0.01f;
  line.mode = 2;
  line.lambda = 0.2997925f / F;
  line.height = ground ? 0.25f : 0.0f;
  line.L = L;
  line.uA = UA;
  line.uB = UB;
  line.NM = nm;
  return line;
}

// Close in: dipole 1 side by side two segments L / (2 NM) away (0.01 and
// 0.002 wavelengths), where the sweep integrates the continuous currents.
void BM_SeparationCloseIn(benchmark::State& state) {
  const int nm = static_cast<int>(state.range(0));
  open_current_file();
  mcvee::VDICUR(F, RVec{0, 0, 0}, L, UA, UB, nm, 1.0f, 0, io::CURRENT_FILE);
  mcvee::CURCOM(io::CURRENT_FILE);
  const mcvee::RadialLine line = h_plane(L / static_cast<float>(nm), nm, false);
  for (auto _ : state) {
    const cplx Z21 = mcvee::separation_impedance(line, mcvee::loaded_table(), 1);
    benchmark::DoNotOptimize(Z21);
  }
}
BENCHMARK(BM_SeparationCloseIn)->ArgName("NM")->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond);

// The self impedance of a straight dipole of NS points per arm, a wire
// radius of 5 mm, over ground when `ground`: the table written to the
// current file and read back, then the integrals on the threads.
void self_impedance(benchmark::State& state) {
  const int NS = static_cast<int>(state.range(0));
  const int ground = static_cast<int>(state.range(1));
  open_current_file();
  const double evals = (ground ? 2.0 : 1.0) * (2.0 * NS) * (2.0 * NS);
  bench::speedup(state, evals, [&](core::Scheduler& threads) {
    cplx Z;
    mcvee::VDICMG(F, RVec{0, 0, 0.25f}, L, 0.005f, UA, UB, NS, ground, io::CURRENT_FILE, Z,
                  &threads);
    benchmark::DoNotOptimize(Z);
  });
}
BENCHMARK(self_impedance)
    ->Name("BM_SelfImpedance")
    ->ArgNames({"NS", "ground"})
    ->Args({2500, 0})
    ->Args({2500, 1})
    ->Args({25000, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// 1001 separations along the H plane from a quarter wavelength in steps of
// a hundredth; NS = NM = 250 as set up by the program, the self impedances
// outside the timing; against pinned copies of one separation at a time.
void sweep(benchmark::State& state) {
  constexpr int COUNT = 1001;
  const bool ground = state.range(0) != 0;
  open_current_file();
  cplx Z11;
  mcvee::VDICMG(F, RVec{0, 0, ground ? 0.25f : 0.0f}, L, 0.005f, UA, UB, NM, ground ? 1 : 0,
                io::CURRENT_FILE, Z11);
  benchmark::DoNotOptimize(Z11);
  load_table(ground);
  const mcvee::RadialLine line = h_plane(0.25f, NM, ground);
  std::vector<cplx> Z21(COUNT);
  bench::speedup(
      state, static_cast<double>(COUNT) * 2 * NM * mcvee::CURRENP.N,
      [&](core::Scheduler& threads) {
        mcvee::compute_separations(line, mcvee::loaded_table(), 1, COUNT, Z21.data(), threads);
        benchmark::DoNotOptimize(Z21.data());
      },
      COUNT,
      [&](int i) { Z21[i] = mcvee::separation_impedance(line, mcvee::loaded_table(), i + 1); });
}
BENCHMARK(sweep)
    ->Name("BM_Sweep1001")
    ->ArgName("ground")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

const bool registered = [] {
  bench::per_isa("BM_Separation", separation<false>, [](benchmark::internal::Benchmark* b) {
    b->ArgName("ground")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
  });
  return true;
}();

}  // namespace
