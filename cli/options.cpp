/*
 * Keeps the one Options value that the whole process shares, and tidies two kinds of text: the
 * thread count and unit labels. set_options() replaces the value whole.
 */
#include "cli/options.h"

#include <charconv>
#include <cmath>

namespace cli {

namespace {
Options current;
}

const Options& options() { return current; }

void set_options(const Options& o) { current = o; }

std::string check_threads(std::string& text) {
  const std::string allowed =
      ": N is 0 (every CPU it may use) or 1 to " + std::to_string(MAX_THREADS);
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars rejects a leading plus, so one is skipped: "+4" reads as 4.
  if (begin != end && *begin == '+') ++begin;
  double v = 0.0;
  const auto [stop, ec] = std::from_chars(begin, end, v);
  // from_chars takes "inf" and "nan", which are no count of threads.
  if (begin == end || stop != end || ec == std::errc::invalid_argument || !std::isfinite(v)) {
    return text + " is not a number" + allowed;
  }
  // For "1e999" from_chars leaves v at 0, so only ec shows the overflow. This range test also
  // keeps the later cast to int within bounds.
  if (ec == std::errc::result_out_of_range || v < 0.0 || v > MAX_THREADS) {
    return text + " is out of range" + allowed;
  }
  if (v != std::floor(v)) return text + " is not a whole number" + allowed;
  text = std::to_string(static_cast<int>(v));
  return "";
}

std::string unit_name(std::string_view label) {
  std::string name;
  for (char c : label) {
    if (c != ' ' && c != '.') name += c;
  }
  return name;
}

}  // namespace cli
