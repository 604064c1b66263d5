// Rectangular-patch model: Gauss-Legendre rules, the self-conductance and
// the mutual admittance of two patches.
#include "patch/rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

#include "patch/kernel.h"
#include "tests/support/two_port.h"

namespace {

using patch::cplx;
using cd = std::complex<double>;
constexpr double PI = 3.14159265358979;

// ---------------------------------------------------------------------------
// GLIN1 / GLIN2

int calls = 0;
int power = 0;

float monomial(float* X) {
  ++calls;
  return std::pow(X[0], static_cast<float>(power));
}

float one(float* X) {
  ++calls;
  (void)X;
  return 1.0f;
}

TEST(Glin, CasesOfTheRule) {
  float r = -1.0f;
  float X[2] = {0.0f, 0.0f};
  calls = 0;
  patch::GLIN1(0.0f, 1.0f, X, one, 11, r);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(calls, 0) << "an unsupported order must not call F";

  patch::GLIN1(0.0f, 3.141593f, X, one, 16, r);
  EXPECT_NEAR(r, 3.141593f, 2e-6);

  power = 4;
  patch::GLIN1(-1.0f, 1.0f, X, monomial, 3, r);
  EXPECT_NEAR(r, 0.4f, 1e-6);
}

TEST(Glin, EveryListedOrderIsExactForDegreeTwoNMinusOne) {
  const int orders[] = {3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 32};
  for (int n : orders) {
    SCOPED_TRACE(testing::Message() << "order " << n);
    float X[1] = {0.0f};
    float r = 0.0f;
    // Even top degree on [-1, 1]: 2 / (2n - 1).
    power = 2 * n - 2;
    calls = 0;
    patch::GLIN1(-1.0f, 1.0f, X, monomial, n, r);
    EXPECT_EQ(calls, n);
    const double even = 2.0 / (2 * n - 1);
    EXPECT_NEAR(r, even, 2e-6 * even);
    // Odd top degree on [0, 2]: 2^(2n) / (2n).
    power = 2 * n - 1;
    patch::GLIN2(0.0f, 2.0f, X, monomial, n, r);
    const double odd = std::pow(2.0, 2 * n) / (2 * n);
    EXPECT_NEAR(r, odd, 2e-6 * odd);
  }
  for (int n : {0, 1, 2, 11, 13, 15, 17, 20, 64}) {
    float X[1] = {0.0f};
    float r = 1.0f;
    patch::GLIN1(-1.0f, 1.0f, X, one, n, r);
    EXPECT_EQ(r, 0.0f) << "order " << n;
  }
}

float inner_xy(float* Y) { return Y[0] * Y[1]; }
float outer_xy(float* X) {
  float Y[2] = {0.0f, X[0]};
  float q = 0.0f;
  patch::GLIN2(0.0f, 2.0f, Y, inner_xy, 4, q);
  return q * X[1];
}

TEST(Glin, InnerIntegralRunsWhileTheOuterIsInProgress) {
  // Integral over [0, 1] x [0, 2] of 3 x y is 3 * 1/2 * 2 = 3.
  float X[2] = {0.0f, 3.0f};
  float r = 0.0f;
  patch::GLIN1(0.0f, 1.0f, X, outer_xy, 5, r);
  EXPECT_NEAR(r, 3.0f, 1e-5);
  EXPECT_EQ(X[1], 3.0f) << "the parameters are left as they were";
}

// ---------------------------------------------------------------------------
// MPPRD

// The self-conductance integral of the rectangular patch, in double
// precision by the composite midpoint rule.
double conductance_reference(double W, double L, double f) {
  const double k = 0.2095845 * f;
  const double kw = k * W / 2.0, kl = k * L / 2.0;
  const double q = std::pow(PI / (k * L), 2);
  const int n = 800;
  double total = 0.0;
  for (int i = 0; i < n; ++i) {
    const double th = (i + 0.5) * PI / n;
    const double c = std::cos(th), s = std::sin(th);
    const double y8 = c * s / (c * c - q);
    double inner = 0.0;
    for (int j = 0; j < n; ++j) {
      const double ph = -PI / 2 + (j + 0.5) * PI / n;
      const double t = std::sin(kw * s * std::sin(ph));
      const double A = t * std::cos(ph) / (PI * std::sin(ph) * s);
      const double B = 2.0 * t * y8 / PI;
      inner += A * A + B * B;
    }
    inner *= PI / n;
    total += 4.0 * inner * std::pow(std::cos(kl * c), 2) * s;
  }
  return total * PI / n / 376.73;
}

TEST(Mpprd, AgreesWithAnIndependentQuadratureOfThePatternIntegral) {
  struct Case {
    float W, L, f;
  };
  const Case cases[] = {{4.0f, 3.0f, 4.8f}, {1.5f, 1.4f, 10.0f}, {6.0f, 2.0f, 3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "W " << c.W << " L " << c.L << " f " << c.f);
    float G = 0.0f;
    patch::MPPRD(c.W, c.L, c.f, G);
    const double ref = conductance_reference(c.W, c.L, c.f);
    EXPECT_GT(G, 0.0f);
    EXPECT_NEAR(G, ref, 2e-3 * ref);
  }
}

TEST(Mpprd, DependsOnlyOnTheSizesInWavelengths) {
  float G1 = 0.0f, G2 = 0.0f, G3 = 0.0f;
  patch::MPPRD(4.0f, 3.0f, 4.8f, G1);
  patch::MPPRD(40.0f, 30.0f, 0.48f, G2);
  patch::MPPRD(0.4f, 0.3f, 48.0f, G3);
  EXPECT_NEAR(G2, G1, 2e-5 * G1);
  EXPECT_NEAR(G3, G1, 2e-5 * G1);
}

// ---------------------------------------------------------------------------
// RMUTAL

// The perimeter current of the resonant mode in double precision: edge k, point at
// distance t along it, polarization p.
struct PerimeterPoint {
  double x, y;
  cd vx, vy;
  double w;  // quadrature weight of the point on its edge
};

std::vector<PerimeterPoint> perimeter(double a, double b, double p, int n) {
  std::vector<PerimeterPoint> pts;
  const double r2 = std::sqrt(2.0);
  for (int k = 1; k <= 4; ++k) {
    const double len = (k % 2 == 1) ? b : a;
    const double h = len / (n - 1);
    for (int j = 0; j < n; ++j) {
      PerimeterPoint q{};
      const double t = j * h;
      // Simpson weights for an odd count, trapezoid for an even one.
      if (n % 2 == 1) {
        q.w = (j == 0 || j == n - 1) ? h / 3 : (j % 2 == 1 ? 4 * h / 3 : 2 * h / 3);
      } else {
        q.w = (j == 0 || j == n - 1) ? h / 2 : h;
      }
      const cd jp(0.0, p);
      if (k == 1 || k == 3) {
        q.x = (k == 1) ? a / 2 : -a / 2;
        q.y = t - b / 2;
        const double sy = std::sin(PI * q.y / b);
        const cd v = (p == 0) ? cd(1, 0) : (1.0 + (k == 1 ? 1.0 : -1.0) * jp * sy) / r2;
        q.vx = 0;
        q.vy = v;
      } else {
        q.x = t - a / 2;
        q.y = (k == 2) ? b / 2 : -b / 2;
        const double sx = std::sin(PI * q.x / a);
        const double along = (k == 2) ? -sx : sx;
        q.vx = (p == 0) ? cd(along, 0) : (along - jp) / r2;
        q.vy = 0;
      }
      pts.push_back(q);
    }
  }
  return pts;
}

// Y21 = 2 j omega eps0 times the double sum of V2 . G . V1 over both
// perimeters, with the free-space dyadic Green's function in closed form.
cd mutual_reference(double L, double W, double f, double x, double y, int n, double p) {
  const double a = 0.01 * L, b = 0.01 * W;
  const double k = 2 * PI * f / 0.2997925;
  const double oe = 2 * PI * f * 0.008854185;
  const std::vector<PerimeterPoint> pts = perimeter(a, b, p, n);
  cd sum = 0.0;
  for (const PerimeterPoint& q2 : pts) {
    for (const PerimeterPoint& q1 : pts) {
      const double ux = q2.x + 0.01 * x - q1.x;
      const double uy = q2.y + 0.01 * y - q1.y;
      const double d = std::hypot(ux, uy);
      const double kd = k * d;
      const cd g = std::exp(cd(0, -kd)) / (4 * PI * d);
      const cd fp = cd(3 / (kd * kd) - 1, 3 / kd);   // factor of u u^T
      const cd fi = cd(1 - 1 / (kd * kd), -1 / kd);  // factor of I
      const double ex = ux / d, ey = uy / d;
      const cd gxx = g * (fp * ex * ex + fi), gyy = g * (fp * ey * ey + fi);
      const cd gxy = g * fp * ex * ey;
      const cd wx = gxx * q1.vx + gxy * q1.vy;
      const cd wy = gxy * q1.vx + gyy * q1.vy;
      sum += q2.w * q1.w * (q2.vx * wx + q2.vy * wy);
    }
  }
  return cd(0, 2 * oe) * sum;
}

double rel(cplx a, cd b) { return std::abs(cd(a.real(), a.imag()) - b) / std::abs(b); }
double rel(cplx a, cplx b) { return std::abs(a - b) / std::abs(b); }

using testsupport::coupling_db;

TEST(Rmutal, MatchesAnIndependentDoubleSumWithSimpsonOrTrapezoid) {
  struct Case {
    float x, y;
    int n;
    float p;
  };
  // Odd counts integrate every edge of both patches by Simpson's rule, even
  // ones by the trapezoidal rule, wherever the perimeters stay more than
  // five edge steps apart (4 / (Nint - 1) cm here; closer in, the near
  // contact tests below hold RMUTAL to the converged integral).
  const Case cases[] = {{9.0f, 0.0f, 5, 0.0f},  {9.0f, 0.0f, 6, 0.0f},  {0.0f, 8.0f, 7, 0.0f},
                        {0.0f, 11.5f, 4, 1.0f}, {5.0f, 9.0f, 9, -1.0f}, {-6.5f, 5.0f, 8, 0.5f},
                        {14.0f, -3.0f, 3, 1.0f}};
  const float L = 3.0f, W = 4.0f, f = 4.8f, G = 0.0025f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "(" << c.x << ", " << c.y << ") Nint " << c.n << " p " << c.p);
    const cplx y = patch::RMUTAL(L, W, G, L, W, f, c.x, c.y, c.n, c.p);
    const cd ref = mutual_reference(L, W, f, c.x, c.y, c.n, c.p);
    EXPECT_LT(rel(y, ref), 1e-4) << y << " vs " << ref;
  }
}

TEST(Rmutal, SymmetricUnderSwappingThePatches) {
  for (float p : {0.0f, 1.0f, -1.0f}) {
    for (auto [x, y] : {std::pair{6.0f, 0.0f}, {0.0f, 6.5f}, {4.0f, 5.0f}}) {
      SCOPED_TRACE(testing::Message() << "p " << p << " at " << x << ", " << y);
      const cplx a = patch::RMUTAL(3.0f, 4.0f, 0.0025f, 3.0f, 4.0f, 4.8f, x, y, 9, p);
      const cplx b = patch::RMUTAL(3.0f, 4.0f, 0.0025f, 3.0f, 4.0f, 4.8f, -x, -y, 9, p);
      EXPECT_LT(rel(b, a), 1e-5);
    }
  }
}

TEST(Rmutal, DoesNotDependOnG) {
  for (float p : {0.0f, -1.0f}) {
    const cplx a = patch::RMUTAL(3.0f, 4.0f, 0.0025f, 3.0f, 4.0f, 4.8f, 5.0f, 3.0f, 7, p);
    const cplx b = patch::RMUTAL(3.0f, 4.0f, 0.005f, 3.0f, 4.0f, 4.8f, 5.0f, 3.0f, 7, p);
    EXPECT_LT(rel(b, a), 1e-5);
  }
}

TEST(Rmutal, ScalingPatchAndSeparationWithTheWavelengthChangesNothing) {
  struct Case {
    float x, y, p;
  };
  // (4.5, 4) lies within five edge steps, where RMUTAL integrates the
  // continuous currents; the others are sampled by Simpson's rule.
  const Case cases[] = {
      {6.0f, 0.0f, 0.0f}, {0.0f, 6.5f, 0.0f}, {4.5f, 4.0f, 1.0f}, {9.0f, -2.0f, -1.0f}};
  const float L = 3.0f, W = 4.0f, f = 4.8f;
  float G1 = 0.0f, G10 = 0.0f;
  patch::MPPRD(W, L, f, G1);
  patch::MPPRD(10 * W, 10 * L, f / 10, G10);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") p " << c.p);
    const cplx y1 = patch::RMUTAL(L, W, G1, L, W, f, c.x, c.y, 11, c.p);
    const cplx y10 =
        patch::RMUTAL(10 * L, 10 * W, G10, 10 * L, 10 * W, f / 10, 10 * c.x, 10 * c.y, 11, c.p);
    EXPECT_LT(rel(y10 / G10, y1 / G1), 1e-4);
    EXPECT_NEAR(coupling_db(G10, y10), coupling_db(G1, y1), 1e-3);
  }
}

TEST(Rmutal, QuarterTurnOfASquarePairSwapsTheTwoModes) {
  // Turning the pair by a quarter turn maps the resonant mode onto the
  // orthogonal one and that onto minus the resonant one, so the current of
  // p = +-1 becomes -jp times itself and Y21 changes its sign: the coupling
  // along y equals the coupling along x.
  const float L = 3.0f, f = 4.8f;
  float G = 0.0f;
  patch::MPPRD(L, L, f, G);
  for (float p : {1.0f, -1.0f}) {
    for (float d : {4.0f, 6.0f, 9.0f}) {
      SCOPED_TRACE(testing::Message() << "p " << p << " d " << d);
      const cplx along_x = patch::RMUTAL(L, L, G, L, L, f, d, 0.0f, 11, p);
      const cplx along_y = patch::RMUTAL(L, L, G, L, L, f, 0.0f, d, 11, p);
      EXPECT_LT(rel(-along_y, along_x), 1e-4);
      EXPECT_NEAR(coupling_db(G, along_y), coupling_db(G, along_x), 1e-3);
    }
  }
}

TEST(Rmutal, RefusesPointCountsOutsideTwoToHundredOne) {
  for (int n : {1, 0, -3, 102}) {
    EXPECT_THROW(patch::RMUTAL(3, 4, 0.0025f, 3, 4, 4.8f, 6, 0, n, 0), std::invalid_argument) << n;
    patch::CVec H;
    EXPECT_THROW(patch::RPNPAT(0.03f, 0.04f, 0.0025f, 4.8f, {0.06f, 0, 0}, 0, n, H),
                 std::invalid_argument)
        << n;
  }
}

}  // namespace
