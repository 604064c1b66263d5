// The portable dense algebra (the WebAssembly build's) against LAPACK's
// answers for the same matrices, and its refusal of a singular one.
//
// Both are backward-stable LU with partial pivoting, so each solution is
// within about N eps cond(A) of the exact one (eps = 1.1e-16). The matrices
// here have condition numbers below 1e3 at N <= 40, which bounds the
// difference of the two by about 1e-11 relative; 1e-10 leaves room for the
// constant of the bound. A fault in the pivoting or the triangular solves
// makes differences of order 1.
#include "array/dense.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using zd = std::complex<double>;

struct Case {
  const char* name;
  int N;
  // Entry (r, c), stored by columns.
  std::vector<zd> A;
};

// A well-conditioned random matrix: diagonally dominant after a scaling.
std::vector<zd> random_matrix(int N, unsigned seed, double dominance) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<zd> A(static_cast<std::size_t>(N) * N);
  for (int c = 0; c < N; ++c) {
    for (int r = 0; r < N; ++r) A[c * N + r] = zd(u(rng), u(rng));
    A[c * N + c] += dominance;
  }
  return A;
}

std::vector<Case> cases() {
  std::vector<Case> out;
  out.push_back({"1 x 1", 1, {zd(0.0, 3.0)}});
  // A zero first pivot: only a row swap solves it.
  out.push_back({"needs pivoting",
                 3,
                 {zd(0, 0), zd(2, 1), zd(1, -1), zd(1, 2), zd(0, 0), zd(3, 0), zd(4, 0), zd(1, 1),
                  zd(0, -2)}});
  out.push_back({"random 8", 8, random_matrix(8, 7, 0.0)});
  out.push_back({"dominant 40", 40, random_matrix(40, 11, 12.0)});
  // Symmetric, as the arrays' matrices are.
  std::vector<zd> S = random_matrix(25, 3, 6.0);
  for (int c = 0; c < 25; ++c) {
    for (int r = c + 1; r < 25; ++r) S[c * 25 + r] = S[r * 25 + c];
  }
  out.push_back({"symmetric 25", 25, S});
  return out;
}

double largest(const std::vector<zd>& v) {
  double m = 0.0;
  for (const zd& z : v) m = std::max(m, std::abs(z));
  return m;
}

TEST(PortableDense, SolvesAndProductsAgreeWithLapack) {
  const auto lapack = array::lapack(1);
  const auto portable = array::portable();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const int K = 3;
    std::vector<zd> B(static_cast<std::size_t>(c.N) * K);
    for (std::size_t i = 0; i < B.size(); ++i) B[i] = zd(std::cos(1.0 + i), std::sin(2.0 * i));
    std::vector<zd> X1 = B, X2 = B;
    lapack->factor(c.A, c.N)->solve(X1.data(), K);
    const auto f = portable->factor(c.A, c.N);
    EXPECT_EQ(f->size(), c.N);
    f->solve(X2.data(), K);
    double diff = 0.0;
    for (std::size_t i = 0; i < X1.size(); ++i) diff = std::max(diff, std::abs(X1[i] - X2[i]));
    EXPECT_LE(diff, 1e-10 * largest(X1));

    // The residual of the portable solution itself: A X = B.
    std::vector<zd> Y1(B.size()), Y2(B.size());
    portable->multiply(c.A.data(), c.N, c.N, X2.data(), K, Y2.data());
    lapack->multiply(c.A.data(), c.N, c.N, X2.data(), K, Y1.data());
    double residual = 0.0, product = 0.0;
    for (std::size_t i = 0; i < B.size(); ++i) {
      residual = std::max(residual, std::abs(Y2[i] - B[i]));
      product = std::max(product, std::abs(Y2[i] - Y1[i]));
    }
    EXPECT_LE(residual, 1e-12 * largest(B));
    EXPECT_LE(product, 1e-13 * largest(Y1));
  }
}

TEST(PortableDense, RectangularProduct) {
  // 2 x 3 times 3 x 2, by columns: A = [1 2 3; 4 5 6] j, X = [1 0; 0 1; 1 1].
  const zd j(0.0, 1.0);
  const std::vector<zd> A = {1.0 * j, 4.0 * j, 2.0 * j, 5.0 * j, 3.0 * j, 6.0 * j};
  const std::vector<zd> X = {1, 0, 1, 0, 1, 1};
  std::vector<zd> Y(4);
  array::portable()->multiply(A.data(), 2, 3, X.data(), 2, Y.data());
  const std::vector<zd> expected = {4.0 * j, 10.0 * j, 5.0 * j, 11.0 * j};
  EXPECT_EQ(Y, expected);
}

TEST(PortableDense, RefusesSingularMatrices) {
  // Two equal rows, and a zero column: no pivot in the second column.
  const std::vector<zd> equal_rows = {zd(1, 1), zd(1, 1), zd(2, 0), zd(2, 0)};
  const std::vector<zd> zero_column = {zd(1, 0), zd(3, 0), zd(0, 0), zd(0, 0)};
  for (const auto& A : {equal_rows, zero_column}) {
    try {
      array::portable()->factor(A, 2);
      ADD_FAILURE() << "a singular matrix was factored";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(),
                   "the matrix plus its references is singular (pivot 2): the generators' "
                   "currents do not exist");
    }
  }
  EXPECT_THROW(array::portable()->factor(std::vector<zd>(3), 2), std::invalid_argument);
}

}  // namespace
