#include "dialog/checks.h"

#include <cmath>

#include "core/text.h"

namespace dialog {

namespace {

std::string got(const std::string& value) { return " (got " + value + ")"; }

}  // namespace

std::string units_code(int code) {
  if (code >= 1 && code <= 4) return "";
  return "it must be 1, 2, 3 or 4" + got(std::to_string(code));
}

std::string positive(float v) {
  if (v > 0.0f) return "";
  return "it must be greater than 0" + got(core::free_real(v));
}

std::string point_count(int n, int least, int most, const std::string& why) {
  if (n < least) return "it must be at least " + std::to_string(least) + got(std::to_string(n));
  if (most > 0 && n > most) {
    return "it must be at most " + std::to_string(most) + got(std::to_string(n)) + why;
  }
  return "";
}

std::string separation_count(float start, float stop, float step, int& N) {
  const float q = (stop - start) / step + 1.3f;
  if (std::isnan(q)) return "these separations cannot be counted";
  if (q >= static_cast<float>(MAX_SEPARATIONS + 1)) {
    const std::string count = q < 1e9f ? std::to_string(static_cast<long>(q))
                                       : "more than " + std::to_string(MAX_SEPARATIONS);
    return "the sweep has " + count + " separations, at most " + std::to_string(MAX_SEPARATIONS) +
           " fit";
  }
  // A count far below zero is kept at a value that still means "none".
  N = q > -1.0e6f ? static_cast<int>(q) : -1000000;
  return "";
}

}  // namespace dialog
