#include "array/dense.h"

// LAPACK's complex numbers as std::complex, the same layout as its own.
#define LAPACK_COMPLEX_CUSTOM
#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <cblas.h>
#include <lapacke.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "core/scheduler.h"

namespace array {

namespace {

// The thread count of OpenBLAS is the process's: one call at a time sets
// it and runs under it.
std::mutex blas_mutex;

class LapackFactored : public Factored {
 public:
  LapackFactored(std::vector<zcplx> lu, std::vector<lapack_int> pivots, int N, int threads)
      : lu_(std::move(lu)), pivots_(std::move(pivots)), N_(N), threads_(threads) {}
  int size() const override { return N_; }
  void solve(zcplx* B, int count) const override {
    if (count <= 0) return;
    std::lock_guard<std::mutex> lock(blas_mutex);
    openblas_set_num_threads(threads_);
    const lapack_int info =
        LAPACKE_zgetrs(LAPACK_COL_MAJOR, 'N', N_, count, lu_.data(), N_, pivots_.data(), B, N_);
    if (info != 0) throw std::runtime_error("LAPACK refused its argument " + std::to_string(-info));
  }

 private:
  std::vector<zcplx> lu_;
  std::vector<lapack_int> pivots_;
  int N_, threads_;
};

class Lapack : public DenseAlgebra {
 public:
  explicit Lapack(int threads) : threads_(threads > 0 ? threads : core::available_cpus()) {}

  std::unique_ptr<Factored> factor(std::vector<zcplx> A, int N) const override {
    if (A.size() != static_cast<std::size_t>(N) * static_cast<std::size_t>(N)) {
      throw std::invalid_argument("the matrix to factor is not N x N");
    }
    std::vector<lapack_int> pivots(static_cast<std::size_t>(N));
    lapack_int info = 0;
    {
      std::lock_guard<std::mutex> lock(blas_mutex);
      openblas_set_num_threads(threads_);
      info = LAPACKE_zgetrf(LAPACK_COL_MAJOR, N, N, A.data(), N, pivots.data());
    }
    if (info > 0) {
      throw std::runtime_error("the matrix plus its references is singular (pivot " +
                               std::to_string(info) + "): the generators' currents do not exist");
    }
    if (info < 0) throw std::runtime_error("LAPACK refused its argument " + std::to_string(-info));
    return std::make_unique<LapackFactored>(std::move(A), std::move(pivots), N, threads_);
  }

  void multiply(const zcplx* A, int rows, int columns, const zcplx* X, int count,
                zcplx* Y) const override {
    if (count <= 0 || rows <= 0 || columns <= 0) return;
    const zcplx one(1.0, 0.0), zero(0.0, 0.0);
    std::lock_guard<std::mutex> lock(blas_mutex);
    openblas_set_num_threads(threads_);
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, rows, count, columns, &one, A, rows, X,
                columns, &zero, Y, rows);
  }

 private:
  int threads_;
};

}  // namespace

std::unique_ptr<DenseAlgebra> lapack(int threads) { return std::make_unique<Lapack>(threads); }

}  // namespace array
