// Fields of a point current element: the on-axis forms, the symmetry in the
// two points, and agreement with derivatives of e^{-jkd}/(4 pi d) taken
// numerically in double precision.
#include "field/green.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using field::CMat;
using field::cplx;
using field::CVec;
using field::RVec;
using cd = std::complex<double>;

namespace {

const double PI = 3.14159265358979323846;

// Entries are stored column by column and i, j count from 1: at(m, 2, 1) is m[1], at(m, 1, 2) is
// m[3].
cplx at(const CMat& m, int i, int j) { return m[(j - 1) * 3 + (i - 1)]; }

// The error is measured against a scale the caller gives, not against want, so entries that are
// zero or nearly cancel can still be checked; scale must not be zero.
double close(cplx got, cd want, double scale) {
  return std::abs(cd(got.real(), got.imag()) - want) / scale;
}

// e^{-jkd} / (4 pi d) at x (double precision).
cd phi(const double x[3], double k) {
  const double d = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  return std::exp(cd(0, -k * d)) / (4 * PI * d);
}

// The two shifts add up when i == j: +di and +dj give x + 2h on that axis, +di and -dj give x
// itself.
cd phi_at(const double x[3], int i, double di, int j, double dj, double k) {
  double y[3] = {x[0], x[1], x[2]};
  y[i] += di;
  y[j] += dj;
  return phi(y, k);
}

struct Geometry {
  RVec R, r;
  float k;
};

// Field points from very near (kd ~ 0.1) to far (kd ~ 60).
const Geometry kCases[] = {
    {{0.01f, 0.005f, -0.012f}, {0, 0, 0}, 6.283186f},
    {{0.3f, -0.2f, 0.1f}, {0.05f, 0.02f, -0.04f}, 6.283186f},
    {{1.7f, 0.4f, -2.2f}, {-0.3f, 0.1f, 0.25f}, 6.283186f},
    {{4.0f, -6.0f, 5.0f}, {0.5f, 0.5f, 0.5f}, 6.283186f},
    {{0.02f, 0.0f, 0.0f}, {-0.03f, 0.0f, 0.0f}, 20.9f},
};

}  // namespace

TEST(Grejc, OnAxisIsDiagonal) {
  const float k = 6.283186f;
  for (float d : {0.05f, 0.25f, 1.0f, 3.7f}) {
    CMat G;
    field::GREJC(RVec{0.1f, -0.2f, 0.3f + d}, RVec{0.1f, -0.2f, 0.3f}, k, G);
    const double kd = double(k) * d;
    const cd g = std::exp(cd(0, -kd)) / (4 * PI * d);
    const cd along = g * cd(2 / (kd * kd), 2 / kd);
    const cd across = g * cd(1 - 1 / (kd * kd), -1 / kd);
    // Bounds the terms before they cancel, since 1 - 1/(kd)^2 vanishes at kd = 1. At d = 0.05, kd
    // is about 0.314 and the bracket about 40.9.
    const double scale = std::abs(g) * (1 + 3 / kd + 3 / (kd * kd));
    EXPECT_LT(close(at(G, 3, 3), along, scale), 2e-5) << d;
    EXPECT_LT(close(at(G, 1, 1), across, scale), 2e-5) << d;
    EXPECT_LT(close(at(G, 2, 2), across, scale), 2e-5) << d;
    // Both points share the same x and y floats, so these differences are exactly zero and the
    // entries are compared without a tolerance.
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) {
        if (i != j) {
          EXPECT_EQ(at(G, i, j), cplx(0, 0)) << i << "," << j;
        }
      }
    }
  }
}

TEST(Grhjc, OnAxisTurnsXIntoY) {
  const float k = 6.283186f;
  for (float d : {0.05f, 1.0f, 3.7f}) {
    CMat H;
    field::GRHJC(RVec{0, 0, d}, RVec{0, 0, 0}, k, H);
    const double kd = double(k) * d;
    // This is the derivative of e^{-jkd}/(4 pi d) along z. The gradient crossed with a moment
    // turns x into +y and y into -x, hence h at (2,1) and -h at (1,2).
    const cd h = -cd(1, kd) * std::exp(cd(0, -kd)) / (4 * PI * d * d);
    EXPECT_LT(close(at(H, 2, 1), h, std::abs(h)), 2e-5) << d;
    EXPECT_LT(close(at(H, 1, 2), -h, std::abs(h)), 2e-5) << d;
    // Every index but 1 and 3, which hold (2,1) and (1,2).
    for (int n : {0, 2, 4, 5, 6, 7, 8}) EXPECT_EQ(H[n], cplx(0, 0)) << n;
  }
}

TEST(Grejc, FarFieldIsTransverse) {
  // Along the direction the field of a unit moment falls as 1/(kd) relative
  // to the transverse one.
  const float k = 6.283186f;
  const RVec r = {0, 0, 0};
  const RVec dir = {0.6f, 0.0f, 0.8f};
  double prev = 1e9;
  for (float d : {10.0f, 100.0f, 1000.0f}) {
    CMat G;
    field::GREJC(RVec{dir[0] * d, dir[1] * d, dir[2] * d}, r, k, G);
    const CVec p = {cplx(dir[0]), cplx(dir[1]), cplx(dir[2])};
    CVec w;
    field::CMTMUL(G, p, w);
    cplx along;
    field::CCDOT(along, w, p);
    // dir has no y component, so the y moment is purely transverse and G(2,2) is its whole
    // response.
    const double transverse = std::abs(at(G, 2, 2));
    const double ratio = std::abs(along) / transverse;
    // The ratio tends to 2/(kd). At d = 1000 it is only about 3e-4, left over from matrix terms of
    // order one that cancel, so the tolerance must leave room for float rounding.
    EXPECT_NEAR(ratio * k * d, 2.0, 0.05) << d;
    EXPECT_LT(ratio, prev);
    prev = ratio;
  }
}

TEST(Green, SwappingThePointsKeepsGAndReversesH) {
  for (const Geometry& c : kCases) {
    CMat G1, G2, H1, H2;
    field::GREJC(c.R, c.r, c.k, G1);
    field::GREJC(c.r, c.R, c.k, G2);
    field::GRHJC(c.R, c.r, c.k, H1);
    field::GRHJC(c.r, c.R, c.k, H2);
    for (int n = 0; n < 9; ++n) {
      // Exact equality is meant: swapping the points only flips the sign of each coordinate
      // difference, G is even in it and H odd.
      EXPECT_EQ(G1[n], G2[n]) << n;
      EXPECT_EQ(H1[n], -H2[n]) << n;
    }
  }
}

TEST(Green, AgreesWithNumericalDerivatives) {
  for (const Geometry& c : kCases) {
    const double x[3] = {double(c.R[0]) - c.r[0], double(c.R[1]) - c.r[1], double(c.R[2]) - c.r[2]};
    const double d = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    // The step follows the shorter of distance and 1/k: truncation grows as h^2, rounding in the
    // second differences as 1/h^2. The first case has d of about 0.0164, so h is about 1.6e-5.
    const double k = c.k, h = 1e-3 * std::min(d, 1.0 / k);
    CMat G, H;
    field::GREJC(c.R, c.r, c.k, G);
    field::GRHJC(c.R, c.r, c.k, H);
    double gscale = 0, hscale = 0;
    cd Gw[3][3], grad[3];
    for (int i = 0; i < 3; ++i) {
      // With dj = 0 only one coordinate moves, which gives a plain central difference.
      grad[i] = (phi_at(x, i, h, i, 0, k) - phi_at(x, i, -h, i, 0, k)) / (2 * h);
      hscale = std::max(hscale, std::abs(grad[i]));
      for (int j = 0; j < 3; ++j) {
        const cd dd = (phi_at(x, i, h, j, h, k) - phi_at(x, i, h, j, -h, k) -
                       phi_at(x, i, -h, j, h, k) + phi_at(x, i, -h, j, -h, k)) /
                      (4 * h * h);
        // G is phi times the identity plus the second derivatives of phi over k^2. For i == j the
        // four-point formula becomes (phi(x+2h) - 2 phi(x) + phi(x-2h)) / (4 h^2).
        Gw[i][j] = (i == j ? phi(x, k) : cd(0)) + dd / (k * k);
        gscale = std::max(gscale, std::abs(Gw[i][j]));
      }
    }
    // Compared in a second pass because gscale and hscale are final only once all entries have
    // been seen.
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        EXPECT_LT(close(at(G, i + 1, j + 1), Gw[i][j], gscale), 1e-4)
            << "G " << i << j << " d=" << d;
      }
    }
    // H_G p = grad(phi) x p, checked column by column with unit moments.
    for (int j = 0; j < 3; ++j) {
      double p[3] = {0, 0, 0};
      p[j] = 1;
      // A unit moment along j picks out column j of H: for j = 0 this is (0, grad[2], -grad[1]).
      const cd cross[3] = {grad[1] * p[2] - grad[2] * p[1], grad[2] * p[0] - grad[0] * p[2],
                           grad[0] * p[1] - grad[1] * p[0]};
      for (int i = 0; i < 3; ++i) {
        EXPECT_LT(close(at(H, i + 1, j + 1), cross[i], hscale), 1e-4)
            << "H " << i << j << " d=" << d;
      }
    }
  }
}
