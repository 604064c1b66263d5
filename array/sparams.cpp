#include "array/sparams.h"

#include <cmath>
#include <string>

// The inversion is the build's (array/solve_lapack.cpp or
// array/solve_portable.cpp).

namespace array {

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
  invert_in_place(A, N, threads);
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
