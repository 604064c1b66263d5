/*
 * Writes warnings to standard error and samples a sweep's rows to decide whether one is due. The
 * largest error among the sampled rows alone decides, so a sweep gives at most one warning.
 */
#include "dialog/warning.h"

#include <cstdio>
#include <iostream>

namespace dialog {

void warning(const std::string& text) { std::cerr << "warning: " << text << "\r\n" << std::flush; }

void check_sampling(const std::string& what, int points, int n,
                    const std::function<float(int)>& separation,
                    const std::function<float(int)>& error) {
  if (n <= 0) return;
  constexpr int CHECKED = 9;
  int worst = -1;
  float worst_db = 0.0f;
  for (int k = 0; k < CHECKED; ++k) {
    // With n = 100, k = 1 gives 99 / 8 = row 12 and k = 8 gives row 99. Short sweeps visit some
    // rows twice.
    const int i =
        n == 1 ? 0 : static_cast<int>((static_cast<long long>(k) * (n - 1)) / (CHECKED - 1));
    const float e = error(i);
    // A NaN error compares false, so a row without a result is passed over.
    if (e > worst_db) {
      worst_db = e;
      worst = i;
    }
  }
  if (worst < 0 || !(worst_db > SAMPLING_TOLERANCE_DB)) return;
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "the coupling at separation %.3f lies %.2f dB",
                static_cast<double>(separation(worst)), static_cast<double>(worst_db));
  warning("with " + std::to_string(points) + " " + what + " " + numbers +
          " from the converged value of the model; more points would do (odd counts converge "
          "faster)");
}

}  // namespace dialog
