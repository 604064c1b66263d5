// The Touchstone writer against files written out by hand from the version
// 1.1 rules: the option line, one line for one and two ports (and for two
// the order N11 N21 N12 N22, which a non-reciprocal fixture shows), rows on
// lines of their own for three or more, at most four pairs to a line, Z and
// Y normalised to R, comments in printable ASCII, CR LF line ends.
#include "array/touchstone.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

using C = std::complex<double>;

std::string text(const array::Touchstone& t) {
  std::ostringstream out;
  array::write_touchstone(out, t);
  return out.str();
}

// A fixture whose entry (m, n) is m + 1 + (n + 1) / 10 + j (n + 1): every
// value names its place.
std::vector<C> named(int ports) {
  std::vector<C> v;
  for (int m = 0; m < ports; ++m)
    for (int n = 0; n < ports; ++n) v.push_back(C(m + 1 + (n + 1) / 10.0, n + 1));
  return v;
}

std::string pair(int m, int n) {
  // The value of named() at (m, n), 1-based, in the writer's 12 digits.
  char buf[80];
  std::snprintf(buf, sizeof buf, " %.11e %.11e", m + n / 10.0, static_cast<double>(n));
  return buf;
}

TEST(Touchstone, OneAndTwoPortsOnOneLineTwoPortsColumnByColumn) {
  array::Touchstone t;
  t.ports = 1;
  t.comments = {"one port", "caf\xc3\xa9\x01"};
  t.frequencies_ghz = {1.5, 2.0};
  t.data = {{C(0.25, -0.5)}, {C(-0.125, 0.0)}};
  EXPECT_EQ(text(t),
            "! one port\r\n! caf???\r\n# GHz S RI R 50\r\n"
            "1.50000000000e+00 2.50000000000e-01 -5.00000000000e-01\r\n"
            "2.00000000000e+00 -1.25000000000e-01 0.00000000000e+00\r\n");

  t.ports = 2;
  t.comments.clear();
  t.frequencies_ghz = {3.0};
  t.data = {named(2)};
  EXPECT_EQ(text(t), "# GHz S RI R 50\r\n3.00000000000e+00" + pair(1, 1) + pair(2, 1) + pair(1, 2) +
                         pair(2, 2) + "\r\n");
}

TEST(Touchstone, ThreePortsAndMoreRowByRowFourPairsALine) {
  array::Touchstone t;
  t.ports = 3;
  t.frequencies_ghz = {1.0};
  t.data = {named(3)};
  std::string want = "# GHz S RI R 50\r\n1.00000000000e+00";
  for (int m = 1; m <= 3; ++m) want += pair(m, 1) + pair(m, 2) + pair(m, 3) + "\r\n";
  EXPECT_EQ(text(t), want);

  t.ports = 5;
  t.data = {named(5)};
  want = "# GHz S RI R 50\r\n1.00000000000e+00";
  for (int m = 1; m <= 5; ++m) {
    want += pair(m, 1) + pair(m, 2) + pair(m, 3) + pair(m, 4) + "\r\n" + pair(m, 5) + "\r\n";
  }
  EXPECT_EQ(text(t), want);
}

TEST(Touchstone, ZAndYNormalisedToR) {
  array::Touchstone t;
  t.ports = 1;
  t.frequencies_ghz = {0.3};
  t.resistance = 25.0;
  t.parameter = 'Z';
  t.data = {{C(100.0, -50.0)}};
  EXPECT_EQ(text(t),
            "# GHz Z RI R 25\r\n3.00000000000e-01 4.00000000000e+00 -2.00000000000e+00\r\n");
  t.parameter = 'Y';
  t.data = {{C(0.02, 0.01)}};
  EXPECT_EQ(text(t),
            "# GHz Y RI R 25\r\n3.00000000000e-01 5.00000000000e-01 2.50000000000e-01\r\n");
}

TEST(Touchstone, RefusesDataThatDoNotFitBeforeWriting) {
  array::Touchstone good;
  good.ports = 2;
  good.frequencies_ghz = {1.0, 2.0};
  good.data = {named(2), named(2)};
  auto refused = [&](auto change) {
    array::Touchstone t = good;
    change(t);
    std::ostringstream out;
    EXPECT_THROW(array::write_touchstone(out, t), std::invalid_argument);
    EXPECT_TRUE(out.str().empty());
  };
  refused([](auto& t) { t.frequencies_ghz = {2.0, 1.0}; });
  refused([](auto& t) { t.frequencies_ghz = {1.0, 1.0}; });
  refused([](auto& t) { t.data[1].pop_back(); });
  refused([](auto& t) { t.data.pop_back(); });
  refused([](auto& t) { t.parameter = 'H'; });
  refused([](auto& t) { t.resistance = 0.0; });
}

}  // namespace
