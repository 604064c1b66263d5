// Where two Vee dipoles touch: their wire axes within one diameter, side by
// side, collinear and with tilted arms; and the lowest point over ground.
#include "vee/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using mcvee::RVec;

struct Vee {
  RVec uA, uB;
};

Vee vee(double tilt_deg) {
  const float t = static_cast<float>(tilt_deg * M_PI / 180.0);
  return {{std::cos(t), 0.0f, -std::sin(t)}, {-std::cos(t), 0.0f, -std::sin(t)}};
}

TEST(McveeGeometry, DipolesTouchWhenTheirAxesComeWithinOneDiameter) {
  // Half-wave dipoles (L = 0.5 m) of wire radius 5 mm: one diameter 10 mm.
  const float L = 0.5f, a = 0.005f;
  // The arm tips of a 45-degree Vee lie 0.25 cos 45 = 0.1767767 m to each
  // side of the feed, and as far below it.
  const double tip = 0.25 * std::cos(M_PI / 4);
  struct Case {
    const char* name;
    double tilt;
    RVec C1, C2;
    double distance;  // between the axes, worked out by hand
    bool touch;
  } cases[] = {
      {"side by side, 9.9 mm", 0, {0, 0.0099f, 0}, {}, 0.0099, true},
      {"side by side, 10.1 mm", 0, {0, 0.0101f, 0}, {}, 0.0101, false},
      {"side by side, one wavelength", 0, {0, 1.0f, 0}, {}, 1.0, false},
      {"collinear, tips overlapping", 0, {0.499f, 0, 0}, {}, 0.0, true},
      {"collinear, tips 5 mm apart", 0, {0.505f, 0, 0}, {}, 0.005, true},
      {"collinear, tips 11 mm apart", 0, {0.511f, 0, 0}, {}, 0.011, false},
      {"tilted, tips meeting", 45, {static_cast<float>(2 * tip), 0, 0}, {}, 0.0, true},
      {"tilted, tips 6 mm apart", 45, {static_cast<float>(2 * tip + 0.006), 0, 0}, {}, 0.006, true},
      {"tilted, tips 16 mm apart",
       45,
       {static_cast<float>(2 * tip + 0.016), 0, 0},
       {},
       0.016,
       false},
      // Side by side the Vees are parallel copies: the distance is the offset.
      {"tilted, side by side", 30, {0, 0.2f, 0}, {}, 0.2, false},
      // Over ground at two heights, one above the other: the feed of the
      // upper one 8 mm above the feed of the lower one.
      {"one above the other", 0, {0, 0, 0.258f}, {0, 0, 0.25f}, 0.008, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vee v = vee(c.tilt);
    EXPECT_NEAR(mcvee::axis_distance(c.C1, c.C2, L, v.uA, v.uB), c.distance, 1e-6);
    EXPECT_EQ(mcvee::dipoles_touch(c.C1, c.C2, L, a, v.uA, v.uB), c.touch);
    EXPECT_EQ(mcvee::dipoles_touch(c.C2, c.C1, L, a, v.uA, v.uB), c.touch);
  }
}

TEST(McveeGeometry, LowestPointIsTheFeedOrTheArmTips) {
  const float L = 0.5f;
  const Vee down = vee(45), up = vee(-30), straight = vee(0);
  EXPECT_NEAR(mcvee::lowest_point({0, 0, 0.1f}, L, down.uA, down.uB),
              0.1 - 0.25 * std::sin(M_PI / 4), 1e-6);
  EXPECT_NEAR(mcvee::lowest_point({0, 0, 0.1f}, L, up.uA, up.uB), 0.1, 1e-7);
  EXPECT_NEAR(mcvee::lowest_point({0, 0, 0.25f}, L, straight.uA, straight.uB), 0.25, 1e-7);
}

}  // namespace
