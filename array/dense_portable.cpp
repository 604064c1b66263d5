// The dense algebra in C++ alone: LU factors with partial pivoting and a
// plain product. The build without LAPACK (WebAssembly) scans with it; the
// native build holds it to LAPACK's answers in its tests.
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "array/dense.h"
#include "array/lu.h"

namespace array {

namespace {

// |re| + |im|, the size zgetrf chooses its pivots by.
double magnitude(const zcplx& z) { return std::abs(z.real()) + std::abs(z.imag()); }

}  // namespace

// Factors the column-major N x N matrix in place as P A = L U: U on and above the diagonal, the
// multipliers of L below it, L's unit diagonal not stored. Returns 0, or one plus the first column
// whose pivot is exactly zero; lu_solve() would then divide by that zero.
int lu_factor(zcplx* A, int N, std::vector<int>& pivots) {
  const auto n = static_cast<std::size_t>(N);
  pivots.assign(n, 0);
  int info = 0;
  for (std::size_t k = 0; k < n; ++k) {
    zcplx* col = A + k * n;
    std::size_t p = k;
    for (std::size_t r = k + 1; r < n; ++r) {
      // The strict comparison keeps the first of equal candidates, so a tie with row k causes no
      // swap.
      if (magnitude(col[r]) > magnitude(col[p])) p = r;
    }
    // Counted from 0, where LAPACK's pivot indices count from 1.
    pivots[k] = static_cast<int>(p);
    if (col[p] == zcplx()) {
      if (info == 0) info = static_cast<int>(k) + 1;
      continue;
    }
    if (p != k) {
      // Whole rows move, the multipliers left of column k included, so lu_solve() can apply every
      // interchange before it substitutes.
      for (std::size_t c = 0; c < n; ++c) std::swap(A[c * n + k], A[c * n + p]);
    }
    const zcplx inverse = 1.0 / col[k];
    for (std::size_t r = k + 1; r < n; ++r) col[r] *= inverse;
    // The rest of the matrix less the outer product, column by column.
    for (std::size_t c = k + 1; c < n; ++c) {
      zcplx* target = A + c * n;
      const zcplx u = target[k];
      if (u == zcplx()) continue;
      for (std::size_t r = k + 1; r < n; ++r) target[r] -= col[r] * u;
    }
  }
  return info;
}

// Overwrites the count columns of B, N entries each, with the solutions. The factors must come
// from an lu_factor() that returned 0.
void lu_solve(const zcplx* LU, int N, const std::vector<int>& pivots, zcplx* B, int count) {
  const auto n = static_cast<std::size_t>(N);
  for (int j = 0; j < count; ++j) {
    zcplx* b = B + static_cast<std::size_t>(j) * n;
    // The pivots are successive swaps, not a permutation, so their order matters: {2, 2, 2} takes
    // (a, b, c) to (c, b, a), then to (c, a, b).
    for (std::size_t k = 0; k < n; ++k) {
      const auto p = static_cast<std::size_t>(pivots[k]);
      if (p != k) std::swap(b[k], b[p]);
    }
    // L y = b, then U x = y, by columns.
    for (std::size_t k = 0; k < n; ++k) {
      const zcplx y = b[k];
      if (y == zcplx()) continue;
      for (std::size_t r = k + 1; r < n; ++r) b[r] -= LU[k * n + r] * y;
    }
    // The test comes before the decrement, so the unsigned k runs from n - 1 down to 0 without
    // wrapping.
    for (std::size_t k = n; k-- > 0;) {
      b[k] /= LU[k * n + k];
      const zcplx x = b[k];
      if (x == zcplx()) continue;
      for (std::size_t r = 0; r < k; ++r) b[r] -= LU[k * n + r] * x;
    }
  }
}

namespace {

// Owns the factors and their pivots; solve() changes only B, so one factorization serves any
// number of solves.
class PortableFactored : public Factored {
 public:
  PortableFactored(std::vector<zcplx> lu, std::vector<int> pivots, int N)
      : lu_(std::move(lu)), pivots_(std::move(pivots)), N_(N) {}
  int size() const override { return N_; }
  void solve(zcplx* B, int count) const override {
    if (count > 0) lu_solve(lu_.data(), N_, pivots_, B, count);
  }

 private:
  std::vector<zcplx> lu_;
  std::vector<int> pivots_;
  int N_;
};

class Portable : public DenseAlgebra {
 public:
  // A is taken by value because the factors overwrite it; a caller that moves its matrix in avoids
  // the copy.
  std::unique_ptr<Factored> factor(std::vector<zcplx> A, int N) const override {
    // Widened before multiplying: N = 50000 gives 2.5e9, beyond a 32-bit int.
    if (A.size() != static_cast<std::size_t>(N) * static_cast<std::size_t>(N)) {
      throw std::invalid_argument("the matrix to factor is not N x N");
    }
    std::vector<int> pivots;
    const int info = lu_factor(A.data(), N, pivots);
    if (info > 0) {
      throw std::runtime_error("the matrix plus its references is singular (pivot " +
                               std::to_string(info) + "): the generators' currents do not exist");
    }
    return std::make_unique<PortableFactored>(std::move(A), std::move(pivots), N);
  }

  // Y = A X, all column-major. Y is cleared before X is read, so the two must not overlap.
  void multiply(const zcplx* A, int rows, int columns, const zcplx* X, int count,
                zcplx* Y) const override {
    const auto m = static_cast<std::size_t>(rows), k = static_cast<std::size_t>(columns);
    for (int j = 0; j < count; ++j) {
      const zcplx* x = X + static_cast<std::size_t>(j) * k;
      zcplx* y = Y + static_cast<std::size_t>(j) * m;
      for (std::size_t r = 0; r < m; ++r) y[r] = zcplx();
      for (std::size_t c = 0; c < k; ++c) {
        const zcplx* a = A + c * m;
        for (std::size_t r = 0; r < m; ++r) y[r] += a[r] * x[c];
      }
    }
  }
};

}  // namespace

std::unique_ptr<DenseAlgebra> portable() { return std::make_unique<Portable>(); }

}  // namespace array
