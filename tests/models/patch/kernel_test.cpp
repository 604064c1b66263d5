// Patch kernel: two-port reduction, integration rules, table interpolation
// and the rectangular perimeter current.
#include "patch/kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using patch::cplx;
using cd = std::complex<double>;

// ---------------------------------------------------------------------------
// CSIMP and CSIMPA

struct SimpCase {
  const char* name;
  std::vector<float> f;  // real parts of the samples
  float h;
  double expected;
};

std::vector<cplx> samples(const SimpCase& c) {
  // The imaginary part carries -2 times the real part, so both halves of the
  // complex sums are exercised.
  std::vector<cplx> F;
  for (float v : c.f) F.emplace_back(v, -2.0f * v);
  return F;
}

const std::vector<SimpCase>& simp_cases() {
  static const std::vector<SimpCase> cases = {
      {"ones N=5 Simpson", {1, 1, 1, 1, 1}, 0.1f, 0.4},
      {"ones N=4 trapezoid", {1, 1, 1, 1}, 0.1f, 0.3},
      {"ones N=2 trapezoid", {1, 1}, 0.1f, 0.1},
      {"N=1 gives zero", {7}, 0.1f, 0.0},
      {"u^2 N=3 Simpson exact", {0, 1, 4}, 1.0f, 8.0 / 3.0},
      {"u^2 N=4 trapezoid", {0, 1, 4, 9}, 1.0f, 9.5},
      // Simpson is exact for cubics: u^3 on [0, 3] at h = 0.5 is 81/4.
      {"u^3 N=7 Simpson exact", {0, 0.125f, 1, 3.375f, 8, 15.625f, 27}, 0.5f, 81.0 / 4.0},
      // Trapezoid of u^3 on [0, 3] at h = 1: (0 + 2 (1 + 8) + 27) / 2.
      {"u^3 N=4 trapezoid", {0, 1, 8, 27}, 1.0f, 22.5},
  };
  return cases;
}

TEST(Csimp, SimpsonForOddTrapezoidForEvenCounts) {
  for (const SimpCase& c : simp_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<cplx> F = samples(c);
    const cplx r = patch::CSIMP(F.data(), static_cast<int>(F.size()), c.h);
    EXPECT_NEAR(r.real(), c.expected, 1e-5 * (1.0 + std::fabs(c.expected)));
    EXPECT_NEAR(r.imag(), -2.0 * c.expected, 2e-5 * (1.0 + std::fabs(c.expected)));
  }
}

TEST(Csimpa, SamplesOneByOneGiveTheSameIntegralsAsCsimp) {
  for (const SimpCase& c : simp_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<cplx> F = samples(c);
    const int N = static_cast<int>(F.size());
    // Three components: the samples, twice the samples, their conjugates.
    int K = -3;
    cplx res[3] = {cplx(99, 99), cplx(99, 99), cplx(99, 99)};
    for (int j = 0; j < N; ++j) {
      const cplx s[3] = {F[j], 2.0f * F[j], std::conj(F[j])};
      patch::CSIMPA(s, N, K, c.h, res);
      EXPECT_EQ(K, 3) << "the caller's K reads +K after the first call";
    }
    const cplx ref = patch::CSIMP(F.data(), N, c.h);
    EXPECT_EQ(res[0], ref);
    EXPECT_NEAR(res[1].real(), 2.0 * ref.real(), 1e-5 * (1 + std::abs(ref)));
    EXPECT_NEAR(res[1].imag(), 2.0 * ref.imag(), 1e-5 * (1 + std::abs(ref)));
    EXPECT_NEAR(res[2].imag(), -ref.imag(), 1e-5 * (1 + std::abs(ref)));
  }
}

TEST(Csimpa, NegativeKDiscardsAnUnfinishedIntegration) {
  const cplx one(1.0f, 0.0f);
  const cplx junk(1000.0f, -1000.0f);
  cplx res(0, 0);
  int K = -1;
  patch::CSIMPA(&junk, 5, K, 0.1f, &res);
  patch::CSIMPA(&junk, 5, K, 0.1f, &res);
  K = -1;
  for (int j = 0; j < 5; ++j) patch::CSIMPA(&one, 5, K, 0.1f, &res);
  EXPECT_NEAR(res.real(), 0.4, 1e-6);
  EXPECT_NEAR(res.imag(), 0.0, 1e-6);
}

TEST(Csimpa, RefusesMoreThanTwentyComponentsAndExtraSamples) {
  cplx F[21];
  cplx res[21];
  for (cplx& v : F) v = cplx(1, 0);
  int K = -21;
  EXPECT_THROW(patch::CSIMPA(F, 3, K, 1.0f, res), std::invalid_argument);

  K = -20;  // twenty is still fine
  for (int j = 0; j < 3; ++j) patch::CSIMPA(F, 3, K, 1.0f, res);
  EXPECT_NEAR(res[19].real(), 2.0, 1e-6);
  // A fourth sample of a three-sample integration.
  EXPECT_THROW(patch::CSIMPA(F, 3, K, 1.0f, res), std::invalid_argument);
}

TEST(Csimpa, EachThreadHasItsOwnIntegration) {
  // An integration in another thread runs while this thread's is half done.
  const cplx one(1.0f, 0.0f);
  cplx mine(0, 0);
  int K = -1;
  patch::CSIMPA(&one, 5, K, 0.1f, &mine);
  patch::CSIMPA(&one, 5, K, 0.1f, &mine);
  cplx theirs(0, 0);
  std::thread other([&] {
    const cplx two(2.0f, 0.0f);
    int K2 = -1;
    for (int j = 0; j < 4; ++j) patch::CSIMPA(&two, 4, K2, 1.0f, &theirs);
  });
  other.join();
  for (int j = 2; j < 5; ++j) patch::CSIMPA(&one, 5, K, 0.1f, &mine);
  EXPECT_NEAR(mine.real(), 0.4, 1e-6);
  EXPECT_NEAR(theirs.real(), 6.0, 1e-6);
}

// ---------------------------------------------------------------------------
// ALINP

double cube(double x) { return x * x * x - 2.0 * x; }

// Lagrange polynomial through the table points first..first+M-1 (0-based),
// in double precision.
double lagrange(double x, const std::vector<double>& X, int first, int M) {
  double sum = 0.0;
  for (int j = first; j < first + M; ++j) {
    double p = cube(X[j]);
    for (int l = first; l < first + M; ++l) {
      if (l != j) p *= (x - X[l]) / (X[j] - X[l]);
    }
    sum += p;
  }
  return sum;
}

struct AlinpCase {
  double x;
  int M;
  int first;  // 0-based first table point (ascending order) of the window
  int down;   // the same for the table stored in descending order
};

TEST(Alinp, PicksTheWindowAroundXInAscendingAndDescendingTables) {
  // A cubic, so that each window gives a different value.
  const std::vector<double> Xd = {1, 2, 3, 4, 5, 6, 7};
  const int N = static_cast<int>(Xd.size());
  // Comparisons are made on s (x - X(i)), so a descending table walks its
  // windows the same way in storage order: between two table points the
  // third point lies on the other side than for the ascending table. At the
  // abscissae and beyond the ends both give the same value.
  const std::vector<AlinpCase> cases = {
      {0.5, 3, 0, 0},  // below the table: extrapolates through points 1 to 3
      {1.5, 3, 0, 0},  // below X(2): points 1 to 3
      {3.5, 3, 2, 1},  // between X(3) and X(4): X(3), X(4), X(5)
      {3.0, 3, 2, 0},  // on X(3): points 3 to 5, value Yt(3)
      {6.0, 3, 4, 3},  // on X(N - 1): the last three
      {6.5, 3, 4, 4},  // above X(N - 1): the last three
      {9.0, 3, 4, 4},  // above the table: extrapolates from the last three
      {3.5, 5, 1, 0},  // five points: X(2) .. X(6)
      {1.2, 5, 0, 0}, {6.8, 5, 2, 2}, {3.5, 2, 2, 2},  // two points: X(3), X(4)
      {3.5, 4, 1, 1},                                  // four points: X(2) .. X(5)
  };
  std::vector<float> X, Y, Xr, Yr;
  for (double v : Xd) {
    X.push_back(static_cast<float>(v));
    Y.push_back(static_cast<float>(cube(v)));
  }
  Xr.assign(X.rbegin(), X.rend());
  Yr.assign(Y.rbegin(), Y.rend());
  for (const AlinpCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "x = " << c.x << ", M = " << c.M);
    const double expected = lagrange(c.x, Xd, c.first, c.M);
    const double expected_down = lagrange(c.x, Xd, c.down, c.M);
    const float x = static_cast<float>(c.x);
    const float up = patch::ALINP(x, X.data(), Y.data(), N, c.M);
    const float down = patch::ALINP(x, Xr.data(), Yr.data(), N, c.M);
    EXPECT_NEAR(up, expected, 1e-5 * (1.0 + std::fabs(expected)));
    EXPECT_NEAR(down, expected_down, 1e-5 * (1.0 + std::fabs(expected)));
  }
}

TEST(Alinp, ReturnsTheTableValueOnAnAbscissa) {
  const float X[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  const float Y[] = {10.0f, 7.5f, 4.25f, 3.0f, 1.0f};
  EXPECT_FLOAT_EQ(patch::ALINP(0.3f, X, Y, 5, 3), 4.25f);
  EXPECT_FLOAT_EQ(patch::ALINP(0.2f, X, Y, 5, 3), 7.5f);
}

TEST(Alinp, RefusesMoreThanFivePoints) {
  const float X[] = {1, 2, 3, 4, 5, 6};
  const float Y[] = {1, 2, 3, 4, 5, 6};
  EXPECT_THROW(patch::ALINP(2.5f, X, Y, 6, 6), std::invalid_argument);
  EXPECT_THROW(patch::ALINP(2.5f, X, Y, 3, 4), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// YRES

TEST(Yres, MatchesTheClosedFormOfTwoIdenticalLoadedPorts) {
  struct Case {
    float G;
    cplx y;
  };
  const Case cases[] = {
      {0.002f, cplx(1e-4f, -3e-4f)},
      {0.002f, cplx(-5e-6f, 2e-6f)},
      {1.0f, cplx(0.3f, 0.4f)},
      {0.01f, cplx(0.0f, 0.009f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "G = " << c.G << ", y = " << c.y);
    const cplx G(c.G, 0.0f);
    const patch::Y2x2 Y = {G, c.y, c.y, G};
    float gmag = 0, gang = 0, cpl = 0, tph = 0;
    cplx yin;
    patch::YRES(Y, G, G, gmag, gang, cpl, tph, yin);

    const cd g(c.G, 0.0), y(c.y.real(), c.y.imag());
    const cd D = 4.0 * g * g - y * y;
    const double coupling = 10.0 * std::log10(4.0 * c.G * c.G * std::norm(y) / std::norm(D));
    EXPECT_NEAR(cpl, coupling, 1e-3);
    const cd YIN = g - y * y / (2.0 * g);
    EXPECT_NEAR(yin.real(), YIN.real(), 1e-5 * std::abs(YIN));
    EXPECT_NEAR(yin.imag(), YIN.imag(), 1e-5 * std::abs(YIN));
    const cd gamma = (g - YIN) / (g + YIN);
    EXPECT_NEAR(gmag, std::abs(gamma), 1e-5);
    const cd T = -(y * g) / D;
    EXPECT_NEAR(tph, std::arg(T) * 180.0 / M_PI, 1e-3);
    // The angle of a reflection coefficient near 0 is lost in rounding.
    if (std::abs(gamma) > 1e-3) {
      EXPECT_NEAR(gang, std::arg(gamma) * 180.0 / M_PI, 1e-2);
    }
  }
  // Small y: the coupling approaches 20 log10(|y| / 2G).
  const cplx G(0.002f, 0.0f);
  const cplx y(1e-7f, 2e-7f);
  const patch::Y2x2 Y = {G, y, y, G};
  float gmag, gang, cpl, tph;
  cplx yin;
  patch::YRES(Y, G, G, gmag, gang, cpl, tph, yin);
  EXPECT_NEAR(cpl, 20.0 * std::log10(std::abs(cd(1e-7, 2e-7)) / 0.004), 1e-3);
}

// ---------------------------------------------------------------------------
// RPPERM

constexpr double PI = 3.14159265358979;

// The counter-clockwise tangent of each edge.
const float TANGENT[5][2] = {{0, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};

cplx tangential(float t, float a, float b, int k, float p, patch::RVec& R) {
  patch::CVec V;
  patch::RPPERM(t, a, b, R, V, k, p);
  EXPECT_EQ(R[2], 0.0f);
  EXPECT_EQ(V[2], cplx(0, 0));
  return V[0] * TANGENT[k][0] + V[1] * TANGENT[k][1];
}

TEST(Rpperm, TangentialCurrentIsContinuousAtEveryCorner) {
  const float a = 0.031f, b = 0.047f;
  struct Corner {
    int k1;
    bool end1;
    int k2;
    bool end2;
  };
  // (a/2, b/2), (-a/2, b/2), (-a/2, -b/2), (a/2, -b/2)
  const Corner corners[] = {
      {1, true, 2, true}, {2, false, 3, true}, {3, false, 4, false}, {4, true, 1, false}};
  for (float p : {0.0f, 1.0f, -1.0f, 0.5f, 2.0f}) {
    for (const Corner& c : corners) {
      SCOPED_TRACE(testing::Message() << "p = " << p << ", edges " << c.k1 << " and " << c.k2);
      const float len1 = (c.k1 % 2 == 1) ? b : a;
      const float len2 = (c.k2 % 2 == 1) ? b : a;
      patch::RVec R1, R2;
      const cplx i1 = tangential(c.end1 ? len1 : 0.0f, a, b, c.k1, p, R1);
      const cplx i2 = tangential(c.end2 ? len2 : 0.0f, a, b, c.k2, p, R2);
      EXPECT_NEAR(R1[0], R2[0], 1e-7);
      EXPECT_NEAR(R1[1], R2[1], 1e-7);
      EXPECT_NEAR(std::abs(i1), (p == 0.0f) ? 1.0 : std::sqrt((1 + p * p) / 2.0), 1e-5);
      EXPECT_NEAR(i1.real(), i2.real(), 1e-5);
      EXPECT_NEAR(i1.imag(), i2.imag(), 1e-5);
    }
  }
}

TEST(Rpperm, PointsAndCurrentsOfTheResonantAndOrthogonalModes) {
  const float a = 0.04f, b = 0.03f;
  const double r2 = std::sqrt(2.0);
  struct Case {
    int k;
    float t;
    float p;
    double Rx, Ry;
    cd Vx, Vy;
  };
  const double sx = std::sin(PI * 0.01 / 0.04);     // x = a/4
  const double sy = std::sin(PI * -0.0075 / 0.03);  // y = -b/4
  const Case cases[] = {
      // edge 2 in its middle: no current of the resonant mode
      {2, 0.02f, 0.0f, 0.0, 0.015, cd(0, 0), cd(0, 0)},
      {2, 0.03f, 0.0f, 0.01, 0.015, cd(-sx, 0), cd(0, 0)},
      {4, 0.03f, 0.0f, 0.01, -0.015, cd(sx, 0), cd(0, 0)},
      {1, 0.0075f, 0.0f, 0.02, -0.0075, cd(0, 0), cd(1, 0)},
      {3, 0.0075f, 0.0f, -0.02, -0.0075, cd(0, 0), cd(1, 0)},
      {2, 0.03f, 1.0f, 0.01, 0.015, cd(-sx, -1) / r2, cd(0, 0)},
      {4, 0.03f, -1.0f, 0.01, -0.015, cd(sx, 1) / r2, cd(0, 0)},
      {1, 0.0075f, 1.0f, 0.02, -0.0075, cd(0, 0), cd(1, sy) / r2},
      {3, 0.0075f, 1.0f, -0.02, -0.0075, cd(0, 0), cd(1, -sy) / r2},
      {1, 0.0075f, 0.5f, 0.02, -0.0075, cd(0, 0), cd(1, 0.5 * sy) / r2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edge " << c.k << ", t = " << c.t << ", p = " << c.p);
    patch::RVec R;
    patch::CVec V;
    patch::RPPERM(c.t, a, b, R, V, c.k, c.p);
    EXPECT_NEAR(R[0], c.Rx, 1e-7);
    EXPECT_NEAR(R[1], c.Ry, 1e-7);
    EXPECT_NEAR(V[0].real(), c.Vx.real(), 1e-5);
    EXPECT_NEAR(V[0].imag(), c.Vx.imag(), 1e-5);
    EXPECT_NEAR(V[1].real(), c.Vy.real(), 1e-5);
    EXPECT_NEAR(V[1].imag(), c.Vy.imag(), 1e-5);
  }
}

TEST(Rpperm, CurrentDependsOnThePositionRelativeToThePatchOnly) {
  // Scaling the patch and the distance along the edge by 10 scales the point
  // and leaves the current as it was.
  for (int k = 1; k <= 4; ++k) {
    for (float p : {0.0f, 1.0f, -1.0f}) {
      for (float frac : {0.0f, 0.13f, 0.5f, 0.77f, 1.0f}) {
        const float a = 0.037f, b = 0.052f;
        const float len = (k % 2 == 1) ? b : a;
        patch::RVec R1, R2;
        patch::CVec V1, V2;
        patch::RPPERM(frac * len, a, b, R1, V1, k, p);
        patch::RPPERM(frac * len * 10.0f, 10.0f * a, 10.0f * b, R2, V2, k, p);
        for (int i = 0; i < 2; ++i) {
          EXPECT_NEAR(R2[i], 10.0f * R1[i], 1e-6);
          EXPECT_NEAR(V2[i].real(), V1[i].real(), 1e-5);
          EXPECT_NEAR(V2[i].imag(), V1[i].imag(), 1e-5);
        }
      }
    }
  }
}

TEST(Rpperm, EdgeOutsideOneToFourLeavesPointAndCurrent) {
  patch::RVec R = {1.0f, 2.0f, 3.0f};
  patch::CVec V = {cplx(4, 5), cplx(6, 7), cplx(8, 9)};
  patch::RPPERM(0.01f, 0.04f, 0.03f, R, V, 5, 1.0f);
  EXPECT_EQ(R[0], 1.0f);
  EXPECT_EQ(R[1], 2.0f);
  EXPECT_EQ(V[0], cplx(4, 5));
  EXPECT_EQ(V[1], cplx(6, 7));
}

}  // namespace
