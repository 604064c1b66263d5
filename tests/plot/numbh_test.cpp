// Tick-label texts: sign, integer columns, decimals with trailing zeros
// dropped, two characters per element.

#include "plot/numbh.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NumbhCase {
  float v;
  int ni, nd;
  const char* text;  // the whole output, padded to an even length
};

std::string numbh(float v, int ni, int nd, int& nw) {
  plot::NumbhText txt;
  txt.fill('#');
  nw = -1;
  plot::NUMBH(v, txt, ni, nd, nw);
  return std::string(txt.data(), static_cast<std::size_t>(2 * nw));
}

class NumbhTable : public ::testing::TestWithParam<NumbhCase> {};

TEST_P(NumbhTable, GivesTheLabelText) {
  const NumbhCase& c = GetParam();
  int nw = 0;
  const std::string got = numbh(c.v, c.ni, c.nd, nw);
  EXPECT_EQ(std::string(c.text), got) << "value " << c.v << " NI " << c.ni << " ND " << c.nd;
  EXPECT_EQ(static_cast<int>(std::string(c.text).size()) / 2, nw);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, NumbhTable,
    ::testing::Values(NumbhCase{2.5f, 1, 1, "2.5 "}, NumbhCase{10.0f, 2, 1, "10"},
                      NumbhCase{-0.25f, 1, 2, "-0.25 "}, NumbhCase{5.0f, 2, 0, " 5"},
                      NumbhCase{-5.0f, 2, 0, "-5"}, NumbhCase{-5.0f, 3, 0, "- 5 "},
                      NumbhCase{0.5f, 0, 1, "0.5 "}, NumbhCase{3.5f, 0, 1, "0.5 "},
                      NumbhCase{0.126f, 1, 2, "0.12"}, NumbhCase{0.12996f, 1, 2, "0.12"},
                      NumbhCase{0.129996f, 1, 2, "0.13"}, NumbhCase{1.50f, 1, 3, "1.5 "},
                      // Too few integer columns lose the leading digits.
                      NumbhCase{12.5f, 1, 1, "2.5 "},
                      // Largest label: sign, six integer columns, five decimals.
                      NumbhCase{-2345.03125f, 6, 5, "- 2345.03125"},
                      NumbhCase{999999.0f, 6, 0, "999999"},
                      // Out of the work field: asterisks from the integer columns.
                      NumbhCase{1.0e6f, 2, 1, "**.*"}, NumbhCase{-1.0e5f, 3, 0, "*** "},
                      // Columns outside the work field are clamped: NI to 0..6, ND to 0..5.
                      NumbhCase{123.25f, 9, 0, "   123"}, NumbhCase{-7.0f, -3, 0, "-0"},
                      NumbhCase{1.234567f, 1, 9, "1.23457 "}, NumbhCase{2.75f, 1, -2, "2 "}));

TEST(Numbh, ElementsAreConsecutivePairs) {
  plot::NumbhText txt;
  int nw = 0;
  plot::NUMBH(2.5f, txt, 1, 1, nw);
  ASSERT_EQ(2, nw);
  EXPECT_EQ("2.", std::string(txt.data(), 2));
  EXPECT_EQ("5 ", std::string(txt.data() + 2, 2));
}

}  // namespace
