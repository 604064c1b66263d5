// The patch driver's sweep of 1001 separations from 1 to 11 wavelengths in
// steps of a hundredth, on one core, on all, and as pinned copies.
#pragma once

#include <vector>

#include "bench_support.h"
#include "core/constants.h"
#include "patchprog/driver.h"

namespace bench {

// `s` names the sizes (cm), the frequency, the line and the points; the
// wavelength, the self term and the separations are set here.
inline void patch_sweep(benchmark::State& state, const patchprog::Element& e,
                        patchprog::SweepSetup s, double evals_per_separation) {
  constexpr int COUNT = 1001;
  s.lambda_cm = core::C_CM / s.f;
  s.G = e.self_term(s.cm, s.f);
  s.start = 1.0f;
  s.step = 0.01f;
  s.mode = 2;
  std::vector<patchprog::SweepPoint> out(COUNT);
  speedup(
      state, COUNT * evals_per_separation,
      [&](core::Scheduler& threads) {
        patchprog::compute_sweep(e, s, 1, COUNT, out.data(), threads);
        benchmark::DoNotOptimize(out.data());
      },
      COUNT, [&](int i) { out[i] = patchprog::sweep_point(e, s, i + 1); });
}

}  // namespace bench
