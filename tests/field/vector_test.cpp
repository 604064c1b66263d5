// The vector and matrix routines: layout by columns, no conjugation, and the
// geometric matrices of a source-to-field direction.
#include "field/vector.h"

#include <gtest/gtest.h>

#include <cmath>

using field::CMat;
using field::cplx;
using field::CVec;
using field::RMat;
using field::RVec;

namespace {

// Element (i, j), counted from 1, of a matrix stored by columns.
template <class M>
auto at(const M& m, int i, int j) {
  // Each column takes three consecutive elements, so (2, 1) is m[1] and (1, 2) is m[3].
  return m[(j - 1) * 3 + (i - 1)];
}

}  // namespace

TEST(Vlinc, CopiesAndCombines) {
  const RVec X = {1.5f, -2.0f, 3.25f}, Y = {7.0f, 8.0f, -9.0f};
  RVec Z;
  field::VLINC(1.0f, X, 0.0f, Y, Z);
  EXPECT_EQ(Z, X);
  // Every value here is exact in binary, so plain equality holds: 2 * 1.5 - 0.5 * 7 = -0.5 in the
  // first element.
  field::VLINC(2.0f, X, -0.5f, Y, Z);
  EXPECT_EQ(Z, (RVec{-0.5f, -8.0f, 11.0f}));
}

TEST(Ccdot, IsBilinearWithoutConjugation) {
  const cplx j(0.0f, 1.0f);
  const CVec A = {j, 0.0f, 0.0f};
  cplx s;
  field::CCDOT(s, A, A);
  // j * j = -1; conjugating either factor would give +1 instead.
  EXPECT_EQ(s, cplx(-1.0f, 0.0f));

  const CVec P = {cplx(1, 2), cplx(3, -1), cplx(0, 0.5f)};
  const CVec Q = {cplx(2, 0), cplx(0, 1), cplx(-2, 4)};
  field::CCDOT(s, P, Q);
  // (1+2j)2 + (3-j)j + 0.5j(-2+4j) = 2+4j + 1+3j - 2-1j
  EXPECT_EQ(s, cplx(1.0f, 6.0f));
}

TEST(Cmtmul, RowTimesVectorWithColumnStorage) {
  CMat M;
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      // The real part 10i + j names the element and the matrix is not symmetric, so swapping rows
      // and columns changes the product: (1, 2) is 12 - 1j, (2, 1) is 21 + 1j.
      M[(j - 1) * 3 + (i - 1)] = cplx(float(10 * i + j), float(i - j));
    }
  }
  const CVec v = {cplx(1, 0), cplx(0, 1), cplx(2, -1)};
  CVec w;
  field::CMTMUL(M, v, w);
  for (int i = 1; i <= 3; ++i) {
    cplx expect(0, 0);
    for (int j = 1; j <= 3; ++j) {
      // Small integers keep these float sums exact in whatever order they are added; row 1 gives
      // 11 + (1+12j) + (24-17j) = 36-5j.
      expect += cplx(float(10 * i + j), float(i - j)) * v[j - 1];
    }
    EXPECT_EQ(w[i - 1], expect) << "row " << i;
  }
}

TEST(Rrmat, ProjectorOntoTheDirection) {
  const RVec R = {4.0f, 1.0f, 5.0f}, r = {1.0f, 1.0f, 1.0f};  // R - r = (3, 0, 4)
  RMat P;
  float d;
  field::RRMAT(R, r, P, d);
  EXPECT_FLOAT_EQ(d, 5.0f);
  // The unit direction is (0.6, 0, 0.8), and element (i, j) is the product of its components i and
  // j, as in 0.6 * 0.8 = 0.48.
  const float expect[3][3] = {{0.36f, 0, 0.48f}, {0, 0, 0}, {0.48f, 0, 0.64f}};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      EXPECT_FLOAT_EQ(at(P, i, j), expect[i - 1][j - 1]) << i << "," << j;
    }
  }
}

TEST(Rcrossi, CrossProductWithTheUnitDirection) {
  RMat C;
  float d;
  field::RCROSSI(RVec{0, 0, 2}, RVec{0, 0, 0}, C, d);
  EXPECT_EQ(d, 2.0f);
  // z x x = y
  EXPECT_EQ(at(C, 1, 1), 0.0f);
  // Column 1 is the image of the x axis. The sign fixes the order of the product: x cross z, or
  // the transposed matrix, would give -1 here.
  EXPECT_EQ(at(C, 2, 1), 1.0f);
  EXPECT_EQ(at(C, 3, 1), 0.0f);

  // A general direction against the cross product in double precision.
  const RVec R = {0.3f, -1.2f, 0.7f}, r = {-0.5f, 0.4f, 0.1f};
  field::RCROSSI(R, r, C, d);
  // Widening the floats before subtracting starts the reference from the very inputs the routine
  // receives.
  const double u[3] = {double(R[0]) - r[0], double(R[1]) - r[1], double(R[2]) - r[2]};
  const double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  EXPECT_NEAR(d, n, 1e-6);
  const double v[3] = {0.25, -2.0, 1.5};
  const double x[3] = {(u[1] * v[2] - u[2] * v[1]) / n, (u[2] * v[0] - u[0] * v[2]) / n,
                       (u[0] * v[1] - u[1] * v[0]) / n};
  for (int i = 1; i <= 3; ++i) {
    double cv = 0;
    for (int j = 1; j <= 3; ++j) cv += at(C, i, j) * v[j - 1];
    EXPECT_NEAR(cv, x[i - 1], 1e-6) << "row " << i;
    // A cross product has no component along either factor, so the diagonal is exactly zero for
    // every direction.
    EXPECT_EQ(at(C, i, i), 0.0f);
  }
}
