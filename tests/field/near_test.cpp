// The field and the reaction of current paths that come close: our own
// double sine and cosine, the Gauss-Legendre rule, the distances of paths,
// the field of a sinusoidal filament against its closed form right up to
// the wire, and what a reaction owes to symmetry and contact.
#include "field/near.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using cd = std::complex<double>;
using field::DVec;
using field::Path;
using field::ZVec;

TEST(NearSinCos, AgreesWithTheLibraryToAFewUlps) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> small(-8.0, 8.0), large(-1e5, 1e5);
  std::vector<double> xs = {0.0,
                            1e-300,
                            -1e-12,
                            0.5,
                            0.7853981633974483,
                            1.5707963267948966,
                            3.141592653589793,
                            -2.356194490192345,
                            100.0,
                            12345.678};
  for (int i = 0; i < 20000; ++i) xs.push_back(i % 2 ? small(rng) : large(rng));
  for (double x : xs) {
    double s, c;
    field::sin_cos_double(x, s, c);
    // Absolute error against the library's, in units of the last place of 1.
    EXPECT_LE(std::fabs(s - std::sin(x)), 4e-16) << x;
    EXPECT_LE(std::fabs(c - std::cos(x)), 4e-16) << x;
  }
}

TEST(NearGaussLegendre, IntegratesPolynomialsUpToDegreeTwoNMinusOne) {
  for (int n : {2, 5, 8, 12, 16}) {
    std::vector<double> x, w;
    field::gauss_legendre_rule(n, x, w);
    ASSERT_EQ(static_cast<int>(x.size()), n);
    for (int i = 0; i + 1 < n; ++i) EXPECT_LT(x[i], x[i + 1]);
    for (int deg = 0; deg <= 2 * n - 1; ++deg) {
      double sum = 0;
      for (int i = 0; i < n; ++i) sum += w[i] * std::pow(x[i], deg);
      const double want = deg % 2 ? 0.0 : 2.0 / (deg + 1);
      EXPECT_NEAR(sum, want, 1e-14) << "n " << n << " degree " << deg;
    }
    // One degree higher it falls short by the rule's error term,
    // 2^(2n+1) (n!)^4 / ((2n+1) ((2n)!)^3) times the 2n-th derivative (2n)!.
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += w[i] * std::pow(x[i], 2 * n);
    const double error = std::pow(2.0, 2 * n + 1) * std::pow(std::tgamma(n + 1.0), 4) /
                         ((2 * n + 1) * std::pow(std::tgamma(2 * n + 1.0), 2));
    EXPECT_NEAR(2.0 / (2 * n + 1) - sum, error, 1e-6 * error) << n;
  }
}

Path segment(DVec a, DVec b) {
  Path p;
  const double len = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                               (b[2] - a[2]) * (b[2] - a[2]));
  p.origin = a;
  p.axis = {(b[0] - a[0]) / len, (b[1] - a[1]) / len, (b[2] - a[2]) / len};
  p.length = len;
  return p;
}

Path circle(double cx, double cy, double r) {
  Path p;
  p.shape = Path::Shape::CIRCLE;
  p.origin = {cx, cy, 0.0};
  p.radius = r;
  p.length = 2 * field::PI_D * r;
  return p;
}

TEST(NearPaths, DistancesOfSegmentsAndCircles) {
  struct Case {
    const char* name;
    Path a, b;
    double distance;
  };
  const Case cases[] = {
      {"parallel", segment({0, 0, 0}, {1, 0, 0}), segment({0.2, 0.3, 0}, {2, 0.3, 0}), 0.3},
      {"collinear, apart", segment({0, 0, 0}, {1, 0, 0}), segment({1.25, 0, 0}, {3, 0, 0}), 0.25},
      {"crossing", segment({-1, 0, 0}, {1, 0, 0}), segment({0, -1, 0}, {0, 1, 0}), 0.0},
      {"skew", segment({-1, 0, 0}, {1, 0, 0}), segment({0, -1, 0.4}, {0, 1, 0.4}), 0.4},
      {"end to side", segment({0, 0, 0}, {1, 0, 0}), segment({-0.3, -1, 0}, {-0.3, 1, 0}), 0.3},
      {"end to end, corner", segment({0, 0, 0}, {1, 0, 0}), segment({1.3, 0.4, 0}, {1.3, 2, 0}),
       0.5},
      {"circles outside", circle(0, 0, 1), circle(2.5, 0, 1), 0.5},
      {"circles inside", circle(0, 0, 2), circle(0.5, 0, 1), 0.5},
      {"circles crossing", circle(0, 0, 1), circle(1.5, 0, 1), 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(field::path_distance(c.a, c.b), c.distance, 1e-12) << c.name;
    EXPECT_NEAR(field::path_distance(c.b, c.a), c.distance, 1e-12) << c.name;
  }
  EXPECT_THROW(field::path_distance(segment({0, 0, 0}, {1, 0, 0}), circle(0, 3, 1)),
               std::invalid_argument);
}

TEST(NearPaths, NearestPointsOnASegmentAndACircle) {
  const Path s = segment({1, 1, 0}, {1, 3, 0});
  double d = 0;
  EXPECT_NEAR(s.nearest({1.5, 2.5, 0}, d), 1.5, 1e-12);
  EXPECT_NEAR(d, 0.5, 1e-12);
  EXPECT_NEAR(s.nearest({0, -1, 0}, d), 0.0, 1e-12);
  EXPECT_NEAR(d, std::sqrt(5.0), 1e-12);
  const Path c = circle(1, -1, 2);
  for (double angle : {0.0, 0.3, 1.9, 3.2, 4.5, 6.2}) {
    const DVec P = {1 + 2.7 * std::cos(angle), -1 + 2.7 * std::sin(angle), 0};
    EXPECT_NEAR(c.nearest(P, d), 2 * angle, 1e-12) << angle;
    EXPECT_NEAR(d, 0.7, 1e-12) << angle;
  }
}

// A half-wave-like filament (half length h = 0.3 wavelengths) on the z
// axis carrying sin(k (h - |z|)): its electric field, -j k eta times the
// integral of G J, is known in closed form, with R1, R2 and r the
// distances to the two tips and to the feed:
//   E_z   = -j eta / (4 pi) [e^{-jkR1}/R1 + e^{-jkR2}/R2 - 2 cos(kh) e^{-jkr}/r]
//   E_rho = j eta / (4 pi rho) [(z - h) e^{-jkR1}/R1 + (z + h) e^{-jkR2}/R2
//                               - 2 z cos(kh) e^{-jkr}/r].
ZVec arm_current(const Path& arm, double s) {
  const double I = std::sin(arm.param[0] * (arm.param[1] - s));
  return {I * arm.axis[0], I * arm.axis[1], I * arm.axis[2]};
}

TEST(NearField, SinusoidalFilamentMatchesItsClosedFormUpToTheWire) {
  const double k = 2 * field::PI_D, h = 0.3, eta = 376.73;
  // Both arms run outward from the feed; their currents point outward on
  // the upper arm and inward on the lower one, so along +z on both.
  Path up = segment({0, 0, 0}, {0, 0, h}), down = segment({0, 0, 0}, {0, 0, -h});
  for (Path* arm : {&up, &down}) {
    arm->current = arm_current;
    arm->param = {k, h, 0, 0, 0, 0};
  }
  down.current = [](const Path& arm, double s) {
    const double I = -std::sin(arm.param[0] * (arm.param[1] - s));
    return ZVec{I * arm.axis[0], I * arm.axis[1], I * arm.axis[2]};
  };
  struct Point {
    double rho, z;
  };
  const Point points[] = {{1e-4, 0.1},  {1e-4, 0.299}, {1e-3, 0.0},   {1e-3, -0.2},
                          {0.01, 0.3},  {0.02, 0.31},  {0.2, 0.05},   {0.7, -0.4},
                          {0.0, 0.302}, {0.0, -0.35},  {3e-4, 0.3001}};
  for (const Point& q : points) {
    const DVec P = {q.rho, 0.0, q.z};
    const ZVec A1 = field::path_field(up, P, k), A2 = field::path_field(down, P, k);
    const cd Ez = cd(0, -k * eta) * (A1[2] + A2[2]);
    const cd Erho = cd(0, -k * eta) * (A1[0] + A2[0]);
    const double R1 = std::hypot(q.rho, q.z - h), R2 = std::hypot(q.rho, q.z + h);
    const double r = std::hypot(q.rho, q.z);
    auto wave = [k](double R) { return std::exp(cd(0, -k * R)) / R; };
    const cd ez =
        cd(0, -eta / (4 * field::PI_D)) * (wave(R1) + wave(R2) - 2 * std::cos(k * h) * wave(r));
    // Right by the wire E_z is what is left of near-field terms a thousand
    // and more times larger: 1e-5 of it is 1e-8 of them.
    EXPECT_LT(std::abs(Ez - ez), 1e-5 * std::abs(ez)) << q.rho << ", " << q.z;
    if (q.rho > 0) {
      const cd erho =
          cd(0, eta / (4 * field::PI_D * q.rho)) *
          ((q.z - h) * wave(R1) + (q.z + h) * wave(R2) - 2 * q.z * std::cos(k * h) * wave(r));
      // (At z = 0 the closed form gives 0: the two tips' terms cancel.)
      EXPECT_LE(std::abs(Erho - erho), 1e-7 * std::max(std::abs(erho), std::abs(ez)))
          << q.rho << ", " << q.z;
    } else {
      EXPECT_LT(std::abs(Erho), 1e-9 * std::abs(ez)) << q.z;
    }
  }
}

// The kernel is symmetric, so the reaction of two paths does not depend on
// which is the source; paths that meet have none.
TEST(NearReaction, ReciprocalAndUndefinedWhereThePathsMeet) {
  const double k = 2 * field::PI_D / 0.1;
  Path a = segment({0, 0, 0}, {0.04, 0, 0});
  Path b = segment({0.0401, -0.02, 0.0}, {0.0401, 0.03, 0.0});
  a.current = [](const Path&, double s) { return ZVec{cd(std::sin(30 * s) + 0.5), 0.0, 0.0}; };
  b.current = [](const Path&, double s) { return ZVec{0.0, cd(1.0, 10 * s), 0.0}; };
  const cd ab = field::path_reaction(a, b, k), ba = field::path_reaction(b, a, k);
  EXPECT_LT(std::abs(ab - ba), 1e-8 * std::abs(ab)) << ab << " vs " << ba;
  // Circles near contact, outside each other and one inside the other.
  for (double cx : {0.0301, 0.0099}) {
    Path big = circle(0, 0, 0.02), small = circle(cx, 0.0, 0.01);
    big.current = [](const Path&, double s) { return ZVec{cd(std::cos(50 * s)), 0.3, 0.0}; };
    small.current = [](const Path&, double s) {
      return ZVec{0.0, cd(1.0, std::sin(100 * s)), 0.0};
    };
    const cd bs = field::path_reaction(big, small, k), sb = field::path_reaction(small, big, k);
    EXPECT_LT(std::abs(bs - sb), 1e-7 * std::abs(bs)) << cx << ": " << bs << " vs " << sb;
  }
  const Path c = segment({0.02, -0.01, 0}, {0.02, 0.01, 0});  // crosses a
  Path cc = c;
  cc.current = b.current;
  EXPECT_TRUE(std::isnan(field::path_reaction(a, cc, k).real()));
  EXPECT_THROW(field::path_reaction(a, circle(0, 0, 0.01), k), std::invalid_argument);
}

}  // namespace
