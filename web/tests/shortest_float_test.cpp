// The shortest text of a float that the WebAssembly build writes, where its
// C++ library has no floating-point to_chars, against the text the native
// library's std::to_chars writes: the CSV files and the messages of both
// builds must spell every value alike.
#include "web/compat/shortest_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string library_text(float v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  EXPECT_EQ(ec, std::errc());
  return std::string(buf, end);
}

std::string portable_text(float v) {
  char buf[64];
  char* end = web::shortest_float(buf, buf + sizeof buf, v);
  EXPECT_NE(end, nullptr);
  return end == nullptr ? std::string() : std::string(buf, end);
}

// The floats where the choices of the text change: both sides of every
// power of two (where the gap below is half the gap above) and of every
// power of ten, the whole numbers where plain text stops being shorter,
// the ends of the range, and values the listings hold.
std::vector<float> edges() {
  std::vector<float> v = {0.0f,
                          -0.0f,
                          1.0f,
                          0.1f,
                          0.2997925f,
                          29.97925f,
                          -6.068305f,
                          0.031228384f,
                          123456792.0f,
                          4294967296.0f,
                          16777216.0f,
                          16777218.0f,
                          1e13f,
                          9.99e12f,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
  for (int e = -149; e <= 127; ++e) {
    const float p = std::ldexp(1.0f, e);
    v.push_back(p);
    v.push_back(std::nextafter(p, 0.0f));
    v.push_back(std::nextafter(p, 2.0f * p));
  }
  for (int e = -45; e <= 38; ++e) {
    const float p = static_cast<float>(std::pow(10.0, e));
    v.push_back(p);
    v.push_back(std::nextafter(p, 0.0f));
    v.push_back(std::nextafter(p, std::numeric_limits<float>::infinity()));
  }
  return v;
}

TEST(ShortestFloat, EdgesAreWrittenAsTheLibraryWritesThem) {
  for (float v : edges()) {
    EXPECT_EQ(portable_text(v), library_text(v)) << std::bit_cast<std::uint32_t>(v);
    EXPECT_EQ(portable_text(-v), library_text(-v)) << std::bit_cast<std::uint32_t>(v);
  }
}

TEST(ShortestFloat, FloatsAcrossTheWholeRangeAreWrittenAsTheLibraryWritesThem) {
  // Every 65521st bit pattern (a prime stride, so that every exponent and
  // many mantissa endings are met), both signs.
  for (std::uint64_t b = 0; b < 0x80000000ull; b += 65521) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(b));
    if (std::isnan(v)) continue;
    ASSERT_EQ(portable_text(v), library_text(v)) << b;
    ASSERT_EQ(portable_text(-v), library_text(-v)) << b;
  }
}

std::string library_double(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  EXPECT_EQ(ec, std::errc());
  return std::string(buf, end);
}

std::string portable_double(double v) {
  char buf[64];
  char* end = web::shortest_double(buf, buf + sizeof buf, v);
  EXPECT_NE(end, nullptr);
  return end == nullptr ? std::string() : std::string(buf, end);
}

TEST(ShortestFloat, DoublesAreWrittenAsTheLibraryWritesThem) {
  // The edges of the range, values the array files hold (metres from a
  // length in centimetres, a wavelength), both sides of powers of two and
  // ten, and a prime stride through the bit patterns.
  std::vector<double> v = {0.0,
                           1.0,
                           0.1,
                           0.0306,
                           3.06 * 0.01,
                           0.2997925 / 4.8,
                           1e22,
                           1e21,
                           5e-324,
                           1e23,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::min(),
                           9007199254740993.0,
                           123456789012345680000.0};
  for (int e = -1074; e <= 1023; e += 7) {
    const double p = std::ldexp(1.0, e);
    v.insert(v.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 2.0 * p)});
  }
  for (int e = -320; e <= 308; ++e) {
    const double p = std::pow(10.0, e);
    v.insert(v.end(), {p, std::nextafter(p, 0.0),
                       std::nextafter(p, std::numeric_limits<double>::infinity())});
  }
  for (std::uint64_t b = 0; b < 0x7ff0000000000000ull; b += 0x00003fffffffffd3ull) {
    v.push_back(std::bit_cast<double>(b));
  }
  for (double x : v) {
    ASSERT_EQ(portable_double(x), library_double(x)) << std::bit_cast<std::uint64_t>(x);
    ASSERT_EQ(portable_double(-x), library_double(-x)) << std::bit_cast<std::uint64_t>(x);
  }
}

TEST(ShortestFloat, TooSmallABufferIsRefused) {
  char buf[4];
  EXPECT_EQ(web::shortest_float(buf, buf + sizeof buf, 0.031228384f), nullptr);
  EXPECT_EQ(web::shortest_float(buf, buf + sizeof buf, 12.5f), buf + 4);
}

}  // namespace
