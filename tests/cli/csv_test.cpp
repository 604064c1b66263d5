// CSV cells: numbers in the shortest form that reads back as the same
// single precision value, and text quoted only where CSV needs it.
#include "cli/csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(CsvNumber, ShortestTextThatReadsBackAsTheSameFloat) {
  struct Case {
    float v;
    const char* text;  // the shortest round-trip form, as Python's repr of a float32 gives it
  };
  const Case cases[] = {
      {0.1f, "0.1"},
      {-12.345679f, "-12.345679"},
      {1e-05f, "1e-05"},
      {0.25f, "0.25"},
      {1.0f, "1"},
      {0.0f, "0"},
      {3.4028235e38f, "3.4028235e+38"},
      {1.17549435e-38f, "1.1754944e-38"},
      {0.2997925f, "0.2997925"},
  };
  for (const Case& c : cases) {
    const std::string text = cli::csv_number(c.v);
    EXPECT_EQ(c.text, text);
    EXPECT_TRUE(same_bits(c.v, std::strtof(text.c_str(), nullptr))) << text;
  }
}

// For values of every size, the text reads back exactly, and no text with
// one digit less would.
TEST(CsvNumber, NoShorterTextReadsBack) {
  for (float v : {-9.076539f, 0.55786633f, 67.18766f, 1.0e-30f, 7.0e20f, 1.0f / 3.0f,
                  std::numeric_limits<float>::denorm_min()}) {
    const std::string text = cli::csv_number(v);
    ASSERT_TRUE(same_bits(v, std::strtof(text.c_str(), nullptr))) << text;
    // Significant digits: those from the first one that is not zero.
    int digits = 0;
    bool leading = true;
    for (std::size_t k = 0; k < text.size() && text[k] != 'e'; ++k) {
      if (text[k] < '0' || text[k] > '9') continue;
      leading = leading && text[k] == '0';
      if (!leading) ++digits;
    }
    if (digits <= 1) continue;
    char shorter[400];
    std::snprintf(shorter, sizeof shorter, "%.*g", digits - 1, static_cast<double>(v));
    EXPECT_FALSE(same_bits(v, std::strtof(shorter, nullptr))) << text;
  }
}

TEST(CsvCell, QuotedOnlyWhereNeeded) {
  struct Case {
    const char* text;
    const char* cell;
  };
  const Case cases[] = {
      {"no result: the elements touch or overlap", "no result: the elements touch or overlap"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"yes\"", "\"say \"\"yes\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.cell, cli::csv_cell(c.text));
}

}  // namespace
