/*
 * Narrows doubles to float with overflow made explicit, and turns a described problem into an
 * exception, which check_threads also relies on.
 */
#include "api/values.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace mc::values {

float to_float(double v) {
  // NaN fails this comparison and stays NaN through the cast.
  if (std::fabs(v) > std::numeric_limits<float>::max()) {
    return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(v);
}

void refuse(const std::string& what, const std::string& problem) {
  if (!problem.empty()) throw std::invalid_argument("invalid " + what + ": " + problem);
}

void check_threads(int threads) {
  if (threads < 0 || threads > 1024) {
    refuse("thread count",
           "it must be 0 (every CPU) or 1 to 1024 (got " + std::to_string(threads) + ")");
  }
}

}  // namespace mc::values
