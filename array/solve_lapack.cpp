// The solves of the S-parameters and of the polarized reduction through
// LAPACK (OpenBLAS), and the scan's dense algebra: the native build's.
#include "array/blas_lock.h"
#include "array/dense.h"
#include "array/sparams.h"

// LAPACK's complex numbers as std::complex, the same layout as its own
// (and no C99 _Complex in C++).
#include <complex>
#define LAPACK_COMPLEX_CUSTOM
#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapacke.h>

#include <cmath>
#include <mutex>
#include <string>

#include "core/scheduler.h"

// OpenBLAS's own call: the count of its threads, for the whole process.
extern "C" void openblas_set_num_threads(int);

namespace array {

namespace {

void set_threads(int threads) {
  openblas_set_num_threads(threads > 0 ? threads : core::available_cpus());
}

// A LAPACK result: info > 0 is a zero pivot of `subject`, so `consequence`;
// info < 0 a refused argument.
void check(lapack_int info, const char* subject, const char* consequence) {
  if (info > 0) {
    throw std::runtime_error(std::string(subject) + " is singular (pivot " + std::to_string(info) +
                             "): " + consequence);
  }
  if (info < 0) throw std::runtime_error("LAPACK refused its argument " + std::to_string(-info));
}

void invert(zcplx* A, int N, int threads) {
  std::lock_guard<std::mutex> lock(blas_mutex());
  set_threads(threads);
  std::vector<lapack_int> pivots(static_cast<std::size_t>(N));
  // Read by columns, the rows are the transpose, whose inverse read by
  // rows again is the inverse: no copy into column order is needed.
  lapack_int info = LAPACKE_zgetrf(LAPACK_COL_MAJOR, N, N, A, N, pivots.data());
  if (info == 0) info = LAPACKE_zgetri(LAPACK_COL_MAJOR, N, A, N, pivots.data());
  check(info, "the matrix plus its references", "no scattering matrix exists");
}

}  // namespace

std::mutex& blas_mutex() {
  static std::mutex m;
  return m;
}

void invert_in_place(std::vector<zcplx>& A, int N, int threads) { invert(A.data(), N, threads); }

std::unique_ptr<DenseAlgebra> dense_algebra(int threads) { return lapack(threads); }

void solve_in_place(std::vector<zcplx>& A, int N, std::vector<zcplx>& B, int nrhs, int threads,
                    const char* subject, const char* consequence) {
  const auto n = static_cast<std::size_t>(N);
  if (A.size() != n * n || B.size() != n * static_cast<std::size_t>(nrhs)) {
    throw std::invalid_argument("a system and its right-hand sides do not match in size");
  }
  std::lock_guard<std::mutex> lock(blas_mutex());
  set_threads(threads);
  std::vector<lapack_int> pivots(n);
  check(LAPACKE_zgesv(LAPACK_COL_MAJOR, N, nrhs, A.data(), N, pivots.data(), B.data(), N), subject,
        consequence);
}

}  // namespace array
