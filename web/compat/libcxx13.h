// Debian's emscripten 3.1.6 comes with libc++ 13, which lacks two things
// the suite's sources use: std::bit_cast and the floating-point
// std::to_chars. The WebAssembly build includes this header before every
// source, so that the sources build there as they are.
#pragma once

#include <bit>
#include <charconv>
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

}  // namespace std
#endif
