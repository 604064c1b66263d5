// The 4-port of the linear modes of two patches, and the two-port it makes
// through the polarization networks, formed here independently of the
// programs' reduction: the whole 4 x 4 matrices in double precision,
// inverted by Gaussian elimination, the networks applied as the weights
// on the modes, and the coupling straight from the transmission S'21.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <utility>

#include "patch/kernel.h"

namespace testsupport {

using zd = std::complex<double>;
using Mat4 = std::array<std::array<zd, 4>, 4>;

// Y of the four ports (modes 1, 2 of patch 1, then of patch 2), each mode
// loaded by its self conductance G: `two_from_one` holds the reactions of
// patch 2's modes in the fields of patch 1's (M[a][b]: mode a + 1 of patch
// 2, mode b + 1 of patch 1), `one_from_two` those the other way round. No
// reciprocity is assumed: Y[patch 1][patch 2] comes from one_from_two.
inline Mat4 four_port(const patch::ModeMutuals& two_from_one,
                      const patch::ModeMutuals& one_from_two, double G) {
  Mat4 Y{};
  for (int i = 0; i < 4; ++i) Y[i][i] = G;
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 2; ++b) {
      Y[2 + a][b] = zd(two_from_one[a][b].real(), two_from_one[a][b].imag());
      Y[a][2 + b] = zd(one_from_two[a][b].real(), one_from_two[a][b].imag());
    }
  }
  return Y;
}

// A^-1 B by Gauss-Jordan elimination with partial pivoting.
inline Mat4 solve(Mat4 A, Mat4 B) {
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r) {
      if (std::abs(A[r][c]) > std::abs(A[pivot][c])) pivot = r;
    }
    std::swap(A[c], A[pivot]);
    std::swap(B[c], B[pivot]);
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const zd f = A[r][c] / A[c][c];
      for (int k = 0; k < 4; ++k) {
        A[r][k] -= f * A[c][k];
        B[r][k] -= f * B[c][k];
      }
    }
  }
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) B[r][k] /= A[r][r];
  }
  return B;
}

// S of the 4-port, every port referred to the real admittance G:
// (G I + Y)^-1 (G I - Y).
inline Mat4 scattering(const Mat4& Y, double G) {
  Mat4 plus = Y, minus{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) minus[i][j] = -Y[i][j];
    plus[i][i] += G;
    minus[i][i] += G;
  }
  return solve(plus, minus);
}

// The two-port of the pair fed through networks that put the weights
// (1, j p) / sqrt(2) on the modes of each patch and match every other
// port.
struct PolarizedPair {
  std::array<std::array<zd, 2>, 2> S;  // S[i][j], port i from port j
  std::array<std::array<zd, 2>, 2> Y;  // G (I - S)(I + S)^-1
  double coupling_db;                  // 20 log10 abs(S21)
};

inline PolarizedPair polarized_pair(const Mat4& Y4, double G, double p) {
  const Mat4 S4 = scattering(Y4, G);
  const zd w[2] = {zd(1.0 / std::sqrt(2.0), 0.0), zd(0.0, p / std::sqrt(2.0))};
  PolarizedPair out{};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      zd s = 0.0;
      for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) s += w[a] * S4[2 * i + a][2 * j + b] * w[b];
      }
      out.S[i][j] = s;
    }
  }
  const auto& S = out.S;
  const zd det = (1.0 + S[0][0]) * (1.0 + S[1][1]) - S[0][1] * S[1][0];
  // (I + S)^-1 for the 2 x 2, then (I - S) times it.
  const zd inv[2][2] = {{(1.0 + S[1][1]) / det, -S[0][1] / det},
                        {-S[1][0] / det, (1.0 + S[0][0]) / det}};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      zd v = 0.0;
      for (int k = 0; k < 2; ++k) v += ((i == k ? 1.0 : 0.0) - S[i][k]) * inv[k][j];
      out.Y[i][j] = G * v;
    }
  }
  out.coupling_db = 20.0 * std::log10(std::abs(S[1][0]));
  return out;
}

// The eigenvalues of the Hermitian part (Y + Y^H) / 2 of a 4 x 4 matrix,
// ascending: those of the real symmetric 8 x 8 [[Re, -Im], [Im, Re]] of
// the Hermitian part, each of which it holds twice, by Jacobi rotations.
inline std::array<double, 4> hermitian_part_eigenvalues(const Mat4& Y) {
  double A[8][8];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const zd h = 0.5 * (Y[i][j] + std::conj(Y[j][i]));
      A[i][j] = A[i + 4][j + 4] = h.real();
      A[i][j + 4] = -h.imag();
      A[i + 4][j] = h.imag();
    }
  }
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int i = 0; i < 8; ++i) {
      for (int j = i + 1; j < 8; ++j) off += A[i][j] * A[i][j];
    }
    if (off < 1e-30) break;
    for (int p = 0; p < 8; ++p) {
      for (int q = p + 1; q < 8; ++q) {
        if (A[p][q] == 0.0) continue;
        const double theta = 0.5 * std::atan2(2.0 * A[p][q], A[q][q] - A[p][p]);
        const double c = std::cos(theta), s = std::sin(theta);
        for (int k = 0; k < 8; ++k) {
          const double akp = A[k][p], akq = A[k][q];
          A[k][p] = c * akp - s * akq;
          A[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 8; ++k) {
          const double apk = A[p][k], aqk = A[q][k];
          A[p][k] = c * apk - s * aqk;
          A[q][k] = s * apk + c * aqk;
        }
      }
    }
  }
  std::array<double, 8> all;
  for (int i = 0; i < 8; ++i) all[i] = A[i][i];
  std::sort(all.begin(), all.end());
  // Each eigenvalue of the Hermitian matrix appears twice.
  return {all[0], all[2], all[4], all[6]};
}

}  // namespace testsupport
