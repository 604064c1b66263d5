// LAPACK's algebra on matrices of several panels, against sums written out
// here: the solutions of a random matrix that needs pivoting meet A X = B
// to the rounding of an LU (a wrong interchange or update leaves residuals
// of order 1), the product is the sum of its terms, both give the same
// bits on any count of threads, and a zero pivot beyond the first panel is
// reported by its own number.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

#include "array/dense.h"
#include "tests/support/dense.h"

namespace {

using zd = std::complex<double>;

// Uniform in the unit square, stored by columns: no diagonal dominance, so
// nearly every step interchanges rows.
std::vector<zd> random_block(int rows, int columns, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<zd> A(static_cast<std::size_t>(rows) * columns);
  for (zd& v : A) v = {u(rng), u(rng)};
  return A;
}

// Y = A X by the sums themselves, A rows x columns, all by columns: read
// by rows, that is X^T A^T.
std::vector<zd> product(const std::vector<zd>& A, int rows, int columns, const std::vector<zd>& X,
                        int count) {
  return testsupport::dense_product(X, A, count, columns, rows);
}

double largest(const std::vector<zd>& v) {
  double m = 0.0;
  for (const zd& z : v) m = std::max(m, std::abs(z));
  return m;
}

TEST(LapackAlgebra, SolvesAndMultipliesMatricesOfSeveralPanels) {
  // 300 unknowns: two whole panels and part of a third; 37 right-hand
  // sides: two whole pieces of vectors and part of a third.
  const int N = 300, K = 37;
  const std::vector<zd> A = random_block(N, N, 3), B = random_block(N, K, 4);
  std::vector<zd> first;
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    const auto algebra = array::lapack(threads);
    std::vector<zd> X = B;
    const auto lu = algebra->factor(A, N);
    EXPECT_EQ(lu->size(), N);
    lu->solve(X.data(), K);
    // The backward error of a stable LU: |A X - B| within a small multiple
    // of N eps |A| |X| (|A|: the largest row sum, about 230 here).
    const std::vector<zd> AX = product(A, N, N, X, K);
    double residual = 0.0;
    for (std::size_t i = 0; i < B.size(); ++i)
      residual = std::max(residual, std::abs(AX[i] - B[i]));
    EXPECT_LT(residual, 1e-12 * 230.0 * largest(X));
    if (first.empty()) {
      first = X;
    } else {
      EXPECT_EQ(X, first) << "the count of threads changed the bits";
    }

    // A block of 70 rows, as the scan's product takes them.
    const std::vector<zd> rows = random_block(70, N, 5);
    std::vector<zd> Y(70 * K);
    algebra->multiply(rows.data(), 70, N, B.data(), K, Y.data());
    const std::vector<zd> want = product(rows, 70, N, B, K);
    for (std::size_t i = 0; i < Y.size(); ++i) {
      EXPECT_LT(std::abs(Y[i] - want[i]), 1e-13 * N) << i;
    }
  }
}

TEST(LapackAlgebra, NamesAZeroPivotBeyondTheFirstPanel) {
  // Column 151 (from 1) zero: it stays zero through every update, so its
  // pivot is exactly 0.
  const int N = 200;
  std::vector<zd> A = random_block(N, N, 8);
  std::fill_n(A.begin() + 150 * N, N, zd(0.0, 0.0));
  try {
    array::lapack(2)->factor(A, N);
    ADD_FAILURE() << "a singular matrix was factored";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "the matrix plus its references is singular (pivot 151): the generators' "
                 "currents do not exist");
  }
}

}  // namespace
