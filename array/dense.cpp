#include "array/dense.h"

#include "array/blas_lock.h"

// LAPACK's complex numbers as std::complex, the same layout as its own.
#define LAPACK_COMPLEX_CUSTOM
#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <cblas.h>
#include <lapacke.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/scheduler.h"

namespace array {

namespace {

// OpenBLAS's own threads wait for each other by spinning, which on a
// machine shared with other work stalls a factorisation of 1024 unknowns
// for seconds. So OpenBLAS runs on one thread of its own, and the work is
// shared out here, in pieces of fixed size on the suite's scheduler (whose
// idle threads sleep): the numbers do not depend on the count of threads.
//
// Columns of a panel of the factorisation, columns of the trailing update
// in one piece of work, and right-hand sides (or columns of a product) in
// one.
constexpr int PANEL = 128;
constexpr int UPDATE_COLUMNS = 64;
constexpr int VECTORS = 16;

std::size_t at(int r, int c, int N) {
  return static_cast<std::size_t>(r) + static_cast<std::size_t>(c) * static_cast<std::size_t>(N);
}

int pieces(int n, int size) { return (n + size - 1) / size; }

[[noreturn]] void refused(lapack_int info) {
  throw std::runtime_error("LAPACK refused its argument " + std::to_string(-info));
}

// Columns c .. c + w - 1 right of the panel at k (kb wide): its row
// interchanges, their rows of U and the update of the rows below.
void update(zcplx* A, int N, int k, int kb, const lapack_int* pivots, int c, int w) {
  const zcplx one(1.0, 0.0), minus_one(-1.0, 0.0);
  zcplx* column = A + at(0, c, N);
  LAPACKE_zlaswp_work(LAPACK_COL_MAJOR, w, column, N, k + 1, k + kb, pivots, 1);
  cblas_ztrsm(CblasColMajor, CblasLeft, CblasLower, CblasNoTrans, CblasUnit, kb, w, &one,
              A + at(k, k, N), N, column + k, N);
  if (k + kb < N) {
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, N - k - kb, w, kb, &minus_one,
                A + at(k + kb, k, N), N, column + k, N, &one, column + k + kb, N);
  }
}

// LU with partial pivoting in place, right-looking by panels: each panel
// factored by LAPACK, then the columns right of it updated in pieces on
// `threads`. At the end each panel's columns take the row interchanges of
// the later panels, so that A and the pivots are as zgetrf leaves them.
// LAPACK's info: > 0, the first zero pivot (numbered from 1).
lapack_int factor_by_panels(zcplx* A, int N, lapack_int* pivots, core::Scheduler& threads) {
  for (int k = 0; k < N; k += PANEL) {
    const int kb = std::min(PANEL, N - k);
    const lapack_int info =
        LAPACKE_zgetrf_work(LAPACK_COL_MAJOR, N - k, kb, A + at(k, k, N), N, pivots + k);
    if (info != 0) return info > 0 ? info + k : info;
    for (int i = k; i < k + kb; ++i) pivots[i] += k;
    const int right = k + kb;
    threads.run(pieces(N - right, UPDATE_COLUMNS), [&](int t) {
      const int c = right + t * UPDATE_COLUMNS;
      update(A, N, k, kb, pivots, c, std::min(UPDATE_COLUMNS, N - c));
    });
  }
  threads.run(pieces(N, PANEL) - 1, [&](int p) {
    const int c = p * PANEL;
    LAPACKE_zlaswp_work(LAPACK_COL_MAJOR, PANEL, A + at(0, c, N), N, c + PANEL + 1, N, pivots, 1);
  });
  return 0;
}

// The scheduler of an algebra, made on first use; used under blas_mutex().
class Pool {
 public:
  explicit Pool(int threads) : threads_(threads) {}
  core::Scheduler& get() {
    if (!scheduler_) scheduler_ = std::make_unique<core::Scheduler>(threads_);
    return *scheduler_;
  }

 private:
  int threads_;
  std::unique_ptr<core::Scheduler> scheduler_;
};

class LapackFactored : public Factored {
 public:
  LapackFactored(std::vector<zcplx> lu, std::vector<lapack_int> pivots, int N,
                 std::shared_ptr<Pool> pool)
      : lu_(std::move(lu)), pivots_(std::move(pivots)), N_(N), pool_(std::move(pool)) {}
  int size() const override { return N_; }
  void solve(zcplx* B, int count) const override {
    if (count <= 0) return;
    std::lock_guard<std::mutex> lock(blas_mutex());
    openblas_set_num_threads(1);
    pool_->get().run(pieces(count, VECTORS), [&](int t) {
      const int c = t * VECTORS;
      const lapack_int info =
          LAPACKE_zgetrs_work(LAPACK_COL_MAJOR, 'N', N_, std::min(VECTORS, count - c), lu_.data(),
                              N_, pivots_.data(), B + at(0, c, N_), N_);
      if (info != 0) refused(info);
    });
  }

 private:
  std::vector<zcplx> lu_;
  std::vector<lapack_int> pivots_;
  int N_;
  std::shared_ptr<Pool> pool_;
};

class Lapack : public DenseAlgebra {
 public:
  explicit Lapack(int threads)
      : pool_(std::make_shared<Pool>(threads > 0 ? threads : core::available_cpus())) {}

  std::unique_ptr<Factored> factor(std::vector<zcplx> A, int N) const override {
    if (A.size() != static_cast<std::size_t>(N) * static_cast<std::size_t>(N)) {
      throw std::invalid_argument("the matrix to factor is not N x N");
    }
    std::vector<lapack_int> pivots(static_cast<std::size_t>(N));
    lapack_int info = 0;
    {
      std::lock_guard<std::mutex> lock(blas_mutex());
      openblas_set_num_threads(1);
      info = factor_by_panels(A.data(), N, pivots.data(), pool_->get());
    }
    if (info > 0) {
      throw std::runtime_error("the matrix plus its references is singular (pivot " +
                               std::to_string(info) + "): the generators' currents do not exist");
    }
    if (info < 0) refused(info);
    return std::make_unique<LapackFactored>(std::move(A), std::move(pivots), N, pool_);
  }

  void multiply(const zcplx* A, int rows, int columns, const zcplx* X, int count,
                zcplx* Y) const override {
    if (count <= 0 || rows <= 0 || columns <= 0) return;
    const zcplx one(1.0, 0.0), zero(0.0, 0.0);
    std::lock_guard<std::mutex> lock(blas_mutex());
    openblas_set_num_threads(1);
    pool_->get().run(pieces(count, VECTORS), [&](int t) {
      const int c = t * VECTORS;
      cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, rows, std::min(VECTORS, count - c),
                  columns, &one, A, rows, X + at(0, c, columns), columns, &zero, Y + at(0, c, rows),
                  rows);
    });
  }

 private:
  std::shared_ptr<Pool> pool_;
};

}  // namespace

std::unique_ptr<DenseAlgebra> lapack(int threads) { return std::make_unique<Lapack>(threads); }

}  // namespace array
