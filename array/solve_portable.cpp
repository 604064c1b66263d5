// The solves of the S-parameters and of the polarized reduction, and the
// scan's dense algebra, in a build without LAPACK (WebAssembly): LU
// factors with partial pivoting (array/lu.h), on the calling thread. The
// answers are LAPACK's to rounding, not to the bit.
#include <stdexcept>
#include <string>

#include "array/dense.h"
#include "array/lu.h"
#include "array/sparams.h"

namespace array {

namespace {

void check(int info, const char* subject, const char* consequence) {
  if (info > 0) {
    throw std::runtime_error(std::string(subject) + " is singular (pivot " + std::to_string(info) +
                             "): " + consequence);
  }
}

}  // namespace

void invert_in_place(std::vector<zcplx>& A, int N, int /*threads*/) {
  const auto n = static_cast<std::size_t>(N);
  std::vector<int> pivots;
  check(lu_factor(A.data(), N, pivots), "the matrix plus its references",
        "no scattering matrix exists");
  // As in the LAPACK build, the rows read by columns are the transpose,
  // whose inverse read by rows is the inverse.
  std::vector<zcplx> inverse(n * n);
  for (std::size_t k = 0; k < n; ++k) inverse[k * n + k] = 1.0;
  lu_solve(A.data(), N, pivots, inverse.data(), N);
  A.swap(inverse);
}

void solve_in_place(std::vector<zcplx>& A, int N, std::vector<zcplx>& B, int nrhs, int /*threads*/,
                    const char* subject, const char* consequence) {
  const auto n = static_cast<std::size_t>(N);
  if (A.size() != n * n || B.size() != n * static_cast<std::size_t>(nrhs)) {
    throw std::invalid_argument("a system and its right-hand sides do not match in size");
  }
  std::vector<int> pivots;
  check(lu_factor(A.data(), N, pivots), subject, consequence);
  lu_solve(A.data(), N, pivots, B.data(), nrhs);
}

std::unique_ptr<DenseAlgebra> dense_algebra(int /*threads*/) { return portable(); }

}  // namespace array
