/*
 * Checks a set of network parameters, then writes it as Touchstone text. The check comes before
 * any output is built, so the formatting can index the matrices without tests of its own. Values
 * pass through pair, which applies the normalisation, and then number, which fixes their digits.
 * Text is collected for one frequency at a time, the first together with the heading lines.
 */
#include "array/touchstone.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace array {

namespace {

constexpr const char* END = "\r\n";
constexpr int PAIRS_PER_LINE = 4;

// Twelve significant digits: more than the models' single precision, and
// enough that S read back differs from S in the last of them only.
std::string number(double v) {
  if (v == 0.0) v = 0.0;  // no "-0"
  char buf[40];
  // The precision counts digits after the point, so 11 gives twelve in all. The longest form, such
  // as -1.23456789012e-308, takes 19 characters; to_chars adds no terminating zero, hence the end
  // from r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 11);
  return std::string(buf, r.ptr);
}

std::string ascii(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up are negative, so the range is tested unsigned. Line
    // ends become '?' too, which keeps a comment on one line.
    const auto u = static_cast<unsigned char>(c);
    out += u >= 0x20 && u < 0x7f ? c : '?';
  }
  return out;
}

void check(const Touchstone& t) {
  if (t.parameter != 'S' && t.parameter != 'Z' && t.parameter != 'Y') {
    throw std::invalid_argument("a Touchstone file holds S, Z or Y parameters");
  }
  // Negated so that NaN, which fails the comparison, is refused too.
  if (!(t.resistance > 0.0) || !std::isfinite(t.resistance)) {
    throw std::invalid_argument("the reference resistance must be positive and finite");
  }
  if (t.ports < 1) throw std::invalid_argument("a Touchstone file needs at least one port");
  if (t.frequencies_ghz.empty() || t.data.size() != t.frequencies_ghz.size()) {
    throw std::invalid_argument("a Touchstone file needs one matrix for each frequency");
  }
  const auto size = static_cast<std::size_t>(t.ports) * static_cast<std::size_t>(t.ports);
  for (std::size_t k = 0; k < t.data.size(); ++k) {
    if (t.data[k].size() != size) {
      throw std::invalid_argument("matrix " + std::to_string(k + 1) + " is not " +
                                  std::to_string(t.ports) + " x " + std::to_string(t.ports));
    }
    const double f = t.frequencies_ghz[k];
    if (!std::isfinite(f) || f < 0.0 || (k > 0 && !(f > t.frequencies_ghz[k - 1]))) {
      throw std::invalid_argument(
          "the frequencies must be finite, not negative, and increase strictly");
    }
  }
}

}  // namespace

std::string touchstone_extension(int ports) { return ".s" + std::to_string(ports) + "p"; }

void write_touchstone(std::ostream& out, const Touchstone& t) {
  check(t);
  const int N = t.ports;
  // Z and Y are normalised to R in version 1.1.
  const double scale =
      t.parameter == 'Z' ? 1.0 / t.resistance : (t.parameter == 'Y' ? t.resistance : 1.0);
  std::string text;
  for (const std::string& c : t.comments) text += "! " + ascii(c) + END;
  // R as plainly as it reads back: "R 50".
  char r[32];
  const auto end = std::to_chars(r, r + sizeof r, t.resistance).ptr;
  text += std::string("# GHz ") + t.parameter + " RI R " + std::string(r, end) + END;
  auto pair = [&](std::complex<double> v) {
    std::string p(1, ' ');
    // With R = 50, a Z of 100 ohm is written as 2 and a Y of 0.02 S as 1.
    p += number(scale * v.real());
    p += ' ';
    p += number(scale * v.imag());
    return p;
  };
  for (std::size_t k = 0; k < t.data.size(); ++k) {
    const std::vector<std::complex<double>>& v = t.data[k];
    text += number(t.frequencies_ghz[k]);
    if (N == 1) {
      text += pair(v[0]) + END;
    } else if (N == 2) {
      // The one order that is not row by row.
      text += pair(v[0]) + pair(v[2]) + pair(v[1]) + pair(v[3]) + END;
    } else {
      for (int m = 0; m < N; ++m) {
        for (int n = 0; n < N; ++n) {
          // Breaking before a pair rather than after it leaves no empty line when N is a multiple
          // of 4: 8 ports give 4 + 4, 5 give 4 + 1.
          if (n > 0 && n % PAIRS_PER_LINE == 0) text += END;
          text += pair(v[static_cast<std::size_t>(m) * N + n]);
        }
        text += END;
      }
    }
    out << text;
    text.clear();
  }
}

}  // namespace array
