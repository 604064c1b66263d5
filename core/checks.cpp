/*
 * Each check tests its bounds in turn and returns at the first one broken, quoting the value
 * through got().
 */
#include "core/checks.h"

#include "core/text.h"

namespace core {

std::string got(const std::string& value) { return " (got " + value + ")"; }

std::string positive(float v) {
  // NaN fails this comparison, so it is refused too.
  if (v > 0.0f) return "";
  return "it must be greater than 0" + got(free_real(v));
}

std::string point_count(int n, int least, int most, const std::string& why) {
  if (n < least) return "it must be at least " + std::to_string(least) + got(std::to_string(n));
  if (most > 0 && n > most) {
    // `why` follows the closing bracket directly, so it needs its own leading separator.
    return "it must be at most " + std::to_string(most) + got(std::to_string(n)) + why;
  }
  return "";
}

}  // namespace core
