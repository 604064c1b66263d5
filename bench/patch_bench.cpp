// The hot path of the rectangular-patch program: 16 Nint^2 dyadic
// evaluations per separation.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/constants.h"
#include "field/green.h"
#include "field/green_batch.h"
#include "mcrect/element.h"
#include "patch/kernel.h"
#include "patch/rect.h"
#include "patch/self_conductance.h"
#include "patchprog/driver.h"

namespace {

// A 3 x 4 cm patch at 4.8 GHz, the second patch 6 cm away along x; the
// batch path (RMUTAL) and the plain reference (RMUTAL_PLAIN), which give the
// same Y21 to the bit.
template <patch::cplx (*Mutual)(float, float, float, float, float, float, float, float, int, float)>
void BM_RmutalOneSeparation(benchmark::State& state) {
  const int Nint = static_cast<int>(state.range(0));
  float G = 0.0f;
  patch::MPPRD(4.0f, 3.0f, 4.8f, G);
  for (auto _ : state) {
    patch::cplx y = Mutual(3.0f, 4.0f, G, 3.0f, 4.0f, 4.8f, 6.0f, 0.0f, Nint, 0.0f);
    benchmark::DoNotOptimize(y);
  }
  state.counters["GREJC/s"] =
      benchmark::Counter(16.0 * Nint * Nint, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RmutalOneSeparation<patch::RMUTAL>)
    ->Name("BM_RmutalOneSeparation/batch")
    ->Arg(21)
    ->Arg(101)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RmutalOneSeparation<patch::RMUTAL_PLAIN>)
    ->Name("BM_RmutalOneSeparation/plain")
    ->Arg(21)
    ->Arg(101)
    ->Unit(benchmark::kMillisecond);

// The batch kernel alone: one field point and the 404 sources of a whole
// perimeter at Nint = 101, against GREJC and CMTMUL pair by pair.
void BM_DyadicProducts(benchmark::State& state) {
  const bool batch = state.range(0) != 0;
  constexpr int n = 404;
  std::vector<field::RVec> R(n);
  std::vector<field::CVec> V(n), W(n);
  for (int i = 0; i < n; ++i) {
    patch::RPPERM(0.0003f * static_cast<float>(i % 101), 0.03f, 0.04f, R[i], V[i], i / 101 + 1,
                  1.0f);
  }
  const field::RVec P = {0.06f, 0.01f, 0.0f};
  const float k = 100.6f;
  for (auto _ : state) {
    if (batch) {
      field::GREJC_BATCH(P, R.data(), V.data(), n, k, W.data());
    } else {
      field::CMat G;
      for (int i = 0; i < n; ++i) {
        field::GREJC(P, R[i], k, G);
        field::CMTMUL(G, V[i], W[i]);
      }
    }
    benchmark::DoNotOptimize(W.data());
  }
  state.counters["GREJC/s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DyadicProducts)->ArgName("batch")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A whole sweep of the driver: 1 to 3 wavelengths in steps of 0.1 (21
// separations) along the E plane, at Nint = 101; threads 1 is the serial
// reference path, 0 all cores.
void BM_Sweep(benchmark::State& state) {
  const patchprog::Element& e = mcrect::element();
  patchprog::SweepSetup s;
  s.cm = {3.0f, 4.0f};
  s.f = 4.8f;
  s.lambda_cm = core::C_CM / s.f;
  s.G = e.self_term(s.cm, s.f);
  s.phi = 0.0f;
  s.p = 0.0f;
  s.Nint = 101;
  s.start = 1.0f;
  s.step = 0.1f;
  s.mode = 2;
  const int Nsep = 21;
  std::vector<patchprog::SweepPoint> out(Nsep);
  core::Scheduler threads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    patchprog::compute_sweep(e, s, 1, Nsep, out.data(), threads);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Sweep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The self-conductance, once per run: a resonant patch, and the largest
// sides that are integrated (20 wavelengths), where the work is greatest.
void BM_SelfConductance(benchmark::State& state) {
  const float f = 3.0f, side = static_cast<float>(state.range(0)) / 10.0f * core::C_CM / f;
  for (auto _ : state) {
    float G = patch::rect_self_conductance(side, side, f);
    benchmark::DoNotOptimize(G);
  }
}
BENCHMARK(BM_SelfConductance)
    ->ArgName("tenths_of_a_wavelength")
    ->Arg(5)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace
