// The admittance matrix of a polarized array at the feeds of its elements.
#include "array/polarized.h"

#include <array>
#include <utility>

#include "array/sparams.h"
#include "patch/polarization.h"

namespace array {

std::vector<std::complex<float>> reduce_modes(std::vector<std::complex<float>>&& modes, int N,
                                              float G, float p, int threads) {
  const auto n = static_cast<std::size_t>(N);
  const std::size_t P = 2 * n;
  const double g = G;
  // A = (Y + G I) / G. Y is symmetric, so its rows are its columns: it is
  // handed to LAPACK, which reads by columns, as it stands.
  std::vector<zcplx> A(P * P);
  for (std::size_t i = 0; i < P * P; ++i) A[i] = zcplx(modes[i].real(), modes[i].imag()) / g;
  for (std::size_t i = 0; i < P; ++i) A[i * P + i] += 1.0;
  std::vector<std::complex<float>>().swap(modes);

  const std::array<zcplx, 2> w = patch::polarization_weights(p);
  // X = A^-1 W, by columns: column c of W holds w in rows 2c and 2c + 1.
  std::vector<zcplx> X(P * n);
  for (std::size_t c = 0; c < n; ++c) {
    X[c * P + 2 * c] = w[0];
    X[c * P + 2 * c + 1] = w[1];
  }
  solve_in_place(A, static_cast<int>(P), X, N, threads, "the 2N-port of the modes plus G",
                 "no scattering matrix of the modes exists");
  std::vector<zcplx>().swap(A);

  // B = I + S', S'rc = 2 (W^T X)rc - (w^T w) delta_rc; by columns, which
  // for the symmetric S' are its rows.
  const zcplx ww = w[0] * w[0] + w[1] * w[1];
  std::vector<zcplx> B(n * n), inverse(n * n);
  for (std::size_t c = 0; c < n; ++c) {
    for (std::size_t r = 0; r < n; ++r) {
      const zcplx s = 2.0 * (w[0] * X[c * P + 2 * r] + w[1] * X[c * P + 2 * r + 1]);
      B[c * n + r] = r == c ? s - ww + 1.0 : s;
    }
    inverse[c * n + c] = 1.0;
  }
  std::vector<zcplx>().swap(X);
  solve_in_place(B, N, inverse, N, threads, "I + S' of the feeds",
                 "the polarized array has no admittance matrix");

  // Y' = G (2 (I + S')^-1 - I), each pair of entries set to its mean.
  std::vector<std::complex<float>> Y(n * n);
  auto out = [g](zcplx v) {
    return std::complex<float>(static_cast<float>(g * v.real()), static_cast<float>(g * v.imag()));
  };
  for (std::size_t r = 0; r < n; ++r) {
    Y[r * n + r] = out(2.0 * inverse[r * n + r] - 1.0);
    for (std::size_t c = r + 1; c < n; ++c) {
      Y[r * n + c] = Y[c * n + r] = out(inverse[r * n + c] + inverse[c * n + r]);
    }
  }
  return Y;
}

}  // namespace array
