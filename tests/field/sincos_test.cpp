// Our own sine and cosine: the error in ulp against double precision over
// the reduced range, at the quadrant boundaries, up to the end of the fast
// reduction and beyond it; exact symmetry; and every vector width giving
// the bits of the scalar template.
#include "field/sincos.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "field/kernel.h"
#include "tests/support/isa.h"

namespace {

using field::Isa;

// |got - want| in units of the spacing of floats at want.
double ulp_error(float got, double want) {
  const float w = static_cast<float>(std::fabs(want));
  const double spacing =
      w < FLT_MIN ? std::ldexp(1.0, -149) : std::nextafter(w, INFINITY) - static_cast<double>(w);
  return std::fabs(static_cast<double>(got) - want) / spacing;
}

struct Worst {
  double ulp = 0.0;
  float at = 0.0f;
  void see(double e, float x) {
    if (e > ulp) {
      ulp = e;
      at = x;
    }
  }
};

// The largest errors of sin and cos over the arguments.
void check(const std::vector<float>& xs, const std::string& what, double limit) {
  Worst s, c;
  for (float x : xs) {
    float sx, cx;
    field::sin_cos(x, sx, cx);
    s.see(ulp_error(sx, std::sin(static_cast<double>(x))), x);
    c.see(ulp_error(cx, std::cos(static_cast<double>(x))), x);
  }
  EXPECT_LE(s.ulp, limit) << what << ": sin at " << s.at;
  EXPECT_LE(c.ulp, limit) << what << ": cos at " << c.at;
}

// The floats nearest m pi/4 for m = 1 .. up to `top`, with `around`
// neighbours on each side: odd m are where the quadrant changes, even m
// where the sine or the cosine passes through zero.
std::vector<float> near_quarter_turns(double top, int step, int around) {
  std::vector<float> xs;
  for (int m = 1; m * (3.14159265358979 / 4) < top; m += step) {
    float x = static_cast<float>(m * (3.14159265358979323846 / 4));
    for (int i = 0; i < around; ++i) x = std::nextafter(x, 0.0f);
    for (int i = 0; i <= 2 * around; ++i, x = std::nextafter(x, INFINITY)) xs.push_back(x);
  }
  return xs;
}

std::vector<float> log_uniform(double lo, double hi, int n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> e(std::log2(lo), std::log2(hi));
  std::vector<float> xs;
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(std::exp2(e(rng)));
    xs.push_back(i % 2 ? -x : x);
  }
  return xs;
}

TEST(SinCos, WithinTwoUlpOfDoublePrecision) {
  // Every 499th float of the reduced range, a little beyond pi/4.
  std::vector<float> reduced;
  for (float x = 0.0f; x < 0.8f; x = std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) + 499)) {
    reduced.push_back(x);
  }
  ASSERT_GT(reduced.size(), 2000000u);
  check(reduced, "reduced range", 2.0);
  check(near_quarter_turns(131072.0, 1, 2), "quarter turns up to 2^17", 2.0);
  check(log_uniform(1e-30, 131072.0, 400000, 1), "up to 2^17", 2.0);
  // Beyond the fast reduction, to the largest float.
  check(log_uniform(131072.0, 3.4e38, 200000, 2), "2^17 and beyond", 2.0);
  check(near_quarter_turns(2.0e7, 97, 1), "quarter turns beyond 2^17", 2.0);
  check({131072.0f, std::nextafter(131072.0f, 0.0f), -131072.0f, FLT_MAX, -FLT_MAX},
        "the ends of the two paths", 2.0);
}

TEST(SinCos, SpecialArguments) {
  float s, c;
  field::sin_cos(0.0f, s, c);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(s), 0u);
  EXPECT_EQ(c, 1.0f);
  field::sin_cos(-0.0f, s, c);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(s), 0x80000000u);
  EXPECT_EQ(c, 1.0f);
  for (float x : {INFINITY, -INFINITY, NAN}) {
    field::sin_cos(x, s, c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c)) << x;
  }
}

TEST(SinCos, OddSineAndEvenCosineToTheBit) {
  for (const std::vector<float>& xs :
       {log_uniform(1e-6, 131072.0, 50000, 3), log_uniform(131072.0, 1e30, 20000, 4)}) {
    for (float x : xs) {
      float s, c, sn, cn;
      field::sin_cos(x, s, c);
      field::sin_cos(-x, sn, cn);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(-s), std::bit_cast<std::uint32_t>(sn)) << x;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(c), std::bit_cast<std::uint32_t>(cn)) << x;
    }
  }
}

class SinCosWidth : public testsupport::IsaTest<> {};

TEST_P(SinCosWidth, GivesTheScalarBits) {
  const Isa isa = GetParam();
  // Arguments of both paths side by side in every vector, and a count that
  // leaves a part-filled vector at the end.
  std::vector<float> xs = log_uniform(1e-8, 131072.0, 30001, 5);
  const std::vector<float> wide = log_uniform(131072.0, 3.4e38, 3000, 6);
  for (std::size_t i = 0; i < wide.size(); ++i) xs[i * 7 + 3] = wide[i];
  for (float x : {0.0f, -0.0f, INFINITY, NAN, 131072.0f, std::nextafter(131072.0f, 0.0f)}) {
    xs.push_back(x);
  }
  const int n = static_cast<int>(xs.size());
  std::vector<float> s0(xs.size()), c0(xs.size()), s1(xs.size()), c1(xs.size());
  for (int i = 0; i < n; ++i) field::sin_cos(xs[i], s0[i], c0[i]);
  field::sin_cos_lanes(isa, xs.data(), n, s1.data(), c1.data());
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(s0[i]), std::bit_cast<std::uint32_t>(s1[i]))
        << field::isa_name(isa) << " sin " << xs[i];
    ASSERT_EQ(std::bit_cast<std::uint32_t>(c0[i]), std::bit_cast<std::uint32_t>(c1[i]))
        << field::isa_name(isa) << " cos " << xs[i];
  }
}

// The lanes of every set, the scalar template's with them, against the
// scalar sin_cos.
INSTANTIATE_TEST_SUITE_P(Isa, SinCosWidth, testing::ValuesIn(field::ALL_ISAS),
                         testsupport::isa_param_name);

}  // namespace
