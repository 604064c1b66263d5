// Dense complex matrices of any size in double precision, formed here
// independently of LAPACK: row-major, entry (r, c) at r * n + c. Solving by
// Gauss-Jordan elimination with partial pivoting, the eigenvalues of a
// Hermitian part by Jacobi rotations, the largest singular value from them.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace testsupport {

using zd = std::complex<double>;

// A^-1 B for the n x n matrix A and the n x k matrix B.
inline std::vector<zd> dense_solve(std::vector<zd> A, std::vector<zd> B, int n, int k) {
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r) {
      if (std::abs(A[r * n + c]) > std::abs(A[pivot * n + c])) pivot = r;
    }
    for (int j = 0; j < n; ++j) std::swap(A[c * n + j], A[pivot * n + j]);
    for (int j = 0; j < k; ++j) std::swap(B[c * k + j], B[pivot * k + j]);
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const zd f = A[r * n + c] / A[c * n + c];
      if (f == zd()) continue;
      for (int j = 0; j < n; ++j) A[r * n + j] -= f * A[c * n + j];
      for (int j = 0; j < k; ++j) B[r * k + j] -= f * B[c * k + j];
    }
  }
  for (int r = 0; r < n; ++r) {
    for (int j = 0; j < k; ++j) B[r * k + j] /= A[r * n + r];
  }
  return B;
}

// A B for the n x m matrix A and the m x k matrix B.
inline std::vector<zd> dense_product(const std::vector<zd>& A, const std::vector<zd>& B, int n,
                                     int m, int k) {
  std::vector<zd> C(static_cast<std::size_t>(n) * k);
  for (int r = 0; r < n; ++r) {
    for (int i = 0; i < m; ++i) {
      for (int j = 0; j < k; ++j) C[r * k + j] += A[r * m + i] * B[i * k + j];
    }
  }
  return C;
}

// The eigenvalues, ascending, of the Hermitian part (A + A^H) / 2 of the
// n x n matrix A: those of the real symmetric 2n x 2n [[Re, -Im], [Im, Re]]
// of it, each of which that holds twice, by cyclic Jacobi rotations.
inline std::vector<double> hermitian_part_eigenvalues(const std::vector<zd>& A, int n) {
  const int m = 2 * n;
  std::vector<double> R(static_cast<std::size_t>(m) * m);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const zd h = 0.5 * (A[i * n + j] + std::conj(A[j * n + i]));
      R[i * m + j] = R[(i + n) * m + j + n] = h.real();
      R[i * m + j + n] = -h.imag();
      R[(i + n) * m + j] = h.imag();
    }
  }
  double scale = 0.0;
  for (double v : R) scale += v * v;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int i = 0; i < m; ++i) {
      for (int j = i + 1; j < m; ++j) off += R[i * m + j] * R[i * m + j];
    }
    if (off <= 1e-30 * scale) break;
    for (int p = 0; p < m; ++p) {
      for (int q = p + 1; q < m; ++q) {
        if (R[p * m + q] == 0.0) continue;
        const double theta = 0.5 * std::atan2(2.0 * R[p * m + q], R[q * m + q] - R[p * m + p]);
        const double c = std::cos(theta), s = std::sin(theta);
        for (int k = 0; k < m; ++k) {
          const double kp = R[k * m + p], kq = R[k * m + q];
          R[k * m + p] = c * kp - s * kq;
          R[k * m + q] = s * kp + c * kq;
        }
        for (int k = 0; k < m; ++k) {
          const double pk = R[p * m + k], qk = R[q * m + k];
          R[p * m + k] = c * pk - s * qk;
          R[q * m + k] = s * pk + c * qk;
        }
      }
    }
  }
  std::vector<double> all(m);
  for (int i = 0; i < m; ++i) all[i] = R[i * m + i];
  std::sort(all.begin(), all.end());
  std::vector<double> once(n);
  for (int i = 0; i < n; ++i) once[i] = all[2 * i];
  return once;
}

// The largest singular value of the n x n matrix S: the square root of the
// largest eigenvalue of S^H S.
inline double largest_singular_value(const std::vector<zd>& S, int n) {
  std::vector<zd> H(S.size());
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      for (int k = 0; k < n; ++k) H[r * n + c] += std::conj(S[k * n + r]) * S[k * n + c];
    }
  }
  return std::sqrt(hermitian_part_eigenvalues(H, n).back());
}

}  // namespace testsupport
