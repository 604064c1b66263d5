// What mcarray's pages and files share (private to mcarray): round axis
// increments, labels at a point, and numbers and counts as text.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

#include "plot/device.h"

namespace mcarray {

// A round increment near a fifth of the span: 1, 2 or 5 times a power of 10.
inline double increment(double span) {
  const double raw = span / 5.0;
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  for (double step : {1.0, 2.0, 5.0}) {
    if (step * decade >= raw) return step * decade;
  }
  return 10.0 * decade;
}

// A label whose lower left corner is at (x, y), inches.
inline void label(float x, float y, const std::string& text) {
  plot::MOVEAP(-1, x, y);
  plot::label_record(text);
  plot::end_label_free();
}

// A double as a CSV cell: the shortest text that reads back as the value.
inline std::string cell(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// "1 element", "16 elements".
inline std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace mcarray
