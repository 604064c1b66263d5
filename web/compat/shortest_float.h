// The shortest text that reads back as a float, as std::to_chars(first,
// last, value) writes it, from the C library's correctly rounded printf and
// strtof alone, for a C++ library without floating-point to_chars.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace web {

namespace detail {

// The digits of m (no trailing zeros) and the exponent X of the value
// m x 10^E written as d.ddd x 10^X.
inline void normalise(long long m, int E, std::string& digits, int& X) {
  while (m % 10 == 0) {
    m /= 10;
    ++E;
  }
  digits = std::to_string(m);
  X = E + static_cast<int>(digits.size()) - 1;
}

// The value of a text read back at the precision of T.
inline float read(const char* text, float) { return std::strtof(text, nullptr); }
inline double read(const char* text, double) { return std::strtod(text, nullptr); }

// True when m x 10^E reads back as v.
template <class T>
bool reads_back(long long m, int E, T v) {
  char text[48];
  std::snprintf(text, sizeof text, "%llde%d", m, E);
  return read(text, v) == std::fabs(v);
}

// The most digits a value of T needs.
template <class T>
constexpr int max_digits() {
  return sizeof(T) == sizeof(float) ? 9 : 17;
}

}  // namespace detail

// Writes the text into [first, last) and returns its end, or nullptr when
// it does not fit. The digits are the fewest that read back as `value`,
// the closest to it of those; the form is plain (123.25, 0.00012, exact
// digits for a whole number) or scientific (1.5e-07), whichever is
// shorter, plain on a tie.
template <class T>
char* shortest_text(char* first, char* last, T value) {
  std::string out = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) {
    out += "nan";
  } else if (std::isinf(value)) {
    out += "inf";
  } else if (value == T(0)) {
    out += "0";
  } else {
    const double v = std::fabs(static_cast<double>(value));
    std::string digits;
    int X = 0;
    for (int p = 1; p <= detail::max_digits<T>(); ++p) {
      // The correctly rounded p digits, the nearest of all; failing them,
      // the nearest p digits on the other side of the value.
      char text[48];
      std::snprintf(text, sizeof text, "%.*e", p - 1, v);
      const char* e = std::strchr(text, 'e');
      std::string m_text;
      for (const char* c = text; c < e; ++c) {
        if (*c != '.') m_text += *c;
      }
      const long long m = std::atoll(m_text.c_str());
      const int E = std::atoi(e + 1) - (p - 1);
      if (detail::reads_back(m, E, value)) {
        detail::normalise(m, E, digits, X);
        break;
      }
      const long long other = std::strtod(text, nullptr) > v ? m - 1 : m + 1;
      if (other > 0 && detail::reads_back(other, E, value)) {
        detail::normalise(other, E, digits, X);
        break;
      }
    }
    const int p = static_cast<int>(digits.size());
    const int scientific_length = p + (p > 1 ? 1 : 0) + 4;
    const int plain_length = X >= p - 1 ? X + 1 : X >= 0 ? p + 1 : p - X + 1;
    if (scientific_length < plain_length) {
      out += digits[0];
      if (p > 1) out.append(".").append(digits, 1, std::string::npos);
      char exponent[16];
      std::snprintf(exponent, sizeof exponent, "e%c%02d", X < 0 ? '-' : '+', std::abs(X));
      out += exponent;
    } else if (X >= p - 1) {
      // A whole number: its exact digits.
      char whole[64];
      std::snprintf(whole, sizeof whole, "%.0f", v);
      out += whole;
    } else if (X >= 0) {
      out.append(digits, 0, X + 1).append(".").append(digits, X + 1, std::string::npos);
    } else {
      out.append("0.").append(-X - 1, '0').append(digits);
    }
  }
  if (static_cast<std::size_t>(last - first) < out.size()) return nullptr;
  std::memcpy(first, out.data(), out.size());
  return first + out.size();
}

inline char* shortest_float(char* first, char* last, float value) {
  return shortest_text(first, last, value);
}
inline char* shortest_double(char* first, char* last, double value) {
  return shortest_text(first, last, value);
}

}  // namespace web
