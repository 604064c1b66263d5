/*
 * Converts with std::to_chars, then adjusts the text: 2 becomes 2.0, while inf and nan stay bare.
 */
#include "core/text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace core {

std::string free_real(float v) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, ec == std::errc() ? p : buf);
  for (char& c : s) {
    if (c == 'e') c = 'E';
  }
  // The search is for E, so the loop must run first: 1E+20 gets no ".0".
  if (std::isfinite(v) && s.find_first_of(".E") == std::string::npos) s += ".0";
  return s;
}

}  // namespace core
