// Debian's emscripten 3.1.6 comes with libc++ 13, which lacks two things
// the suite's sources use: std::bit_cast and the floating-point
// std::to_chars (of float and double, and of a double with a precision).
// The WebAssembly build includes this header before every
// source, so that the sources build there as they are.
#pragma once

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "shortest_float.h"

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {

template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}

inline to_chars_result to_chars(char* first, char* last, float value) {
  char* end = web::shortest_float(first, last, value);
  if (end == nullptr) return {last, errc::value_too_large};
  return {end, errc()};
}

inline to_chars_result to_chars(char* first, char* last, double value) {
  char* end = web::shortest_double(first, last, value);
  if (end == nullptr) return {last, errc::value_too_large};
  return {end, errc()};
}

// With a precision the text is printf's, %.*e, %.*f or %.*g, as the
// standard defines it.
inline to_chars_result to_chars(char* first, char* last, double value, chars_format fmt,
                                int precision) {
  const char* form = fmt == chars_format::scientific ? "%.*e"
                     : fmt == chars_format::fixed    ? "%.*f"
                                                     : "%.*g";
  const int n = std::snprintf(nullptr, 0, form, precision, value);
  if (n < 0 || n > last - first) return {last, errc::value_too_large};
  char text[512];
  if (n >= static_cast<int>(sizeof text)) return {last, errc::value_too_large};
  std::snprintf(text, sizeof text, form, precision, value);
  std::memcpy(first, text, static_cast<std::size_t>(n));
  return {first + n, errc()};
}

}  // namespace std
#endif
