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

// The thread setting of OpenBLAS is the process's, so one solve at a time
// sets it and runs under it.
std::mutex lapack_mutex;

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
  std::lock_guard<std::mutex> lock(lapack_mutex);
  set_threads(threads);
  std::vector<lapack_int> pivots(static_cast<std::size_t>(N));
  // Read by columns, the rows are the transpose, whose inverse read by
  // rows again is the inverse: no copy into column order is needed.
  lapack_int info = LAPACKE_zgetrf(LAPACK_COL_MAJOR, N, N, A, N, pivots.data());
  if (info == 0) info = LAPACKE_zgetri(LAPACK_COL_MAJOR, N, A, N, pivots.data());
  check(info, "the matrix plus its references", "no scattering matrix exists");
}

}  // namespace

void invert_in_place(std::vector<zcplx>& A, int N, int threads) { invert(A.data(), N, threads); }

void solve_in_place(std::vector<zcplx>& A, int N, std::vector<zcplx>& B, int nrhs, int threads,
                    const char* subject, const char* consequence) {
  const auto n = static_cast<std::size_t>(N);
  if (A.size() != n * n || B.size() != n * static_cast<std::size_t>(nrhs)) {
    throw std::invalid_argument("a system and its right-hand sides do not match in size");
  }
  std::lock_guard<std::mutex> lock(lapack_mutex);
  set_threads(threads);
  std::vector<lapack_int> pivots(n);
  check(LAPACKE_zgesv(LAPACK_COL_MAJOR, N, nrhs, A.data(), N, pivots.data(), B.data(), N), subject,
        consequence);
}

std::vector<zcplx> s_parameters(std::span<const std::complex<float>> M, int N, bool impedance,
                                std::span<const zcplx> R, int threads) {
  const auto NN = static_cast<std::size_t>(N);
  if (M.size() != NN * NN || R.size() != NN) {
    throw std::invalid_argument("the matrix and its references do not match in size");
  }
  std::vector<double> d(NN);
  std::vector<zcplx> A(NN * NN);
  for (std::size_t i = 0; i < NN * NN; ++i) A[i] = {M[i].real(), M[i].imag()};
  for (std::size_t m = 0; m < NN; ++m) {
    if (!(R[m].real() > 0.0) || !std::isfinite(R[m].real()) || !std::isfinite(R[m].imag())) {
      throw std::invalid_argument("the reference impedance of port " + std::to_string(m + 1) +
                                  " must have a positive, finite real part");
    }
    if (impedance) {
      A[m * NN + m] += R[m];
      d[m] = std::sqrt(R[m].real());
    } else {
      if (R[m].imag() != 0.0) {
        throw std::invalid_argument("an admittance matrix takes real references only (port " +
                                    std::to_string(m + 1) + ")");
      }
      const double G = 1.0 / R[m].real();
      A[m * NN + m] += G;
      d[m] = std::sqrt(G);
    }
  }
  invert(A.data(), N, threads);
  // S in the place of the inverse: -2 D A^-1 D + I from Z, 2 D A^-1 D - I
  // from Y, each pair of entries set to its mean.
  const double sign = impedance ? -2.0 : 2.0;
  const double unit = impedance ? 1.0 : -1.0;
  for (std::size_t m = 0; m < NN; ++m) {
    zcplx& diag = A[m * NN + m];
    diag = sign * d[m] * d[m] * diag + unit;
    for (std::size_t n = m + 1; n < NN; ++n) {
      zcplx& upper = A[m * NN + n];
      zcplx& lower = A[n * NN + m];
      const zcplx s = sign * d[m] * d[n] * (0.5 * (upper + lower));
      upper = s;
      lower = s;
    }
  }
  return A;
}

}  // namespace array
