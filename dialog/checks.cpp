/*
 * Validates dialogue answers, returning the problem as text or "" when there is none.
 */
#include "dialog/checks.h"

#include <cmath>

#include "core/checks.h"

namespace dialog {

std::string units_code(int code) {
  if (code >= 1 && code <= 4) return "";
  return "it must be 1, 2, 3 or 4" + core::got(std::to_string(code));
}

std::string separation_count(float start, float stop, float step, int& N) {
  // The extra 0.3 absorbs rounding in the quotient: 0 to 1 by 0.1 gives about 11.3, so 11
  // separations.
  const float q = (stop - start) / step + 1.3f;
  if (std::isnan(q)) return "these separations cannot be counted";
  // Tested before the cast, since converting an out-of-range float to int is undefined. N stays
  // unset on refusal.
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
