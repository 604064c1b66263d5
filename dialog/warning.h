// Warnings on standard error: numbers that are listed as computed, but that
// the user should know are not what they could be. The console and the
// listing never carry them.
#pragma once

#include <functional>
#include <string>

namespace dialog {

// A sweep's rows are said to miss the converged value of the model when
// they lie more than this far (dB) from it.
inline constexpr float SAMPLING_TOLERANCE_DB = 0.1f;

// Writes "warning: " and the text as one record on standard error.
void warning(const std::string& text);

// Checks up to nine rows of a sweep of n rows, spread over it (the first
// and the last among them), against the converged value of the model:
// error(i) is how far (dB) row i lies from it, NaN when the row has no
// result. When the worst lies beyond SAMPLING_TOLERANCE_DB, warns that the
// sampled rule with `points` (named `what`) misses it, at separation(i).
void check_sampling(const std::string& what, int points, int n,
                    const std::function<float(int)>& separation,
                    const std::function<float(int)>& error);

}  // namespace dialog
