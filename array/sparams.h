// Scattering parameters of an array's matrix, in double precision through
// LAPACK (OpenBLAS, Debian's liblapacke and libopenblas), or in a build
// without it (WebAssembly) through the LU factors of array/lu.h.
//
// Port m is element m, referred to the impedance R_m (ohm).
// - From Z, with D = diag(sqrt(Re R_m)):
//     S = I - 2 D (Z + R)^-1 D.
//   For a real reference, all ports R = Z0, that is the usual
//   S = (Z - Z0)(Z + Z0)^-1; for complex R_m it is the power-wave S,
//   S = F (Z - R*)(Z + R)^-1 F^-1 with F = diag(1 / (2 sqrt(Re R_m))).
// - From Y, for real references G_m = 1 / R_m, with D = diag(sqrt(G_m)):
//     S = 2 D (Y + G)^-1 D - I,
//   which for R = Z0 is S = (1 - Z0 Y)(1 + Z0 Y)^-1.
// (Z + R) or (Y + G) is inverted in place (zgetrf, zgetri). A reciprocal
// matrix gives a symmetric S, and S is made exactly symmetric: each pair of
// entries is replaced by their mean.
#pragma once

#include <complex>
#include <span>
#include <stdexcept>
#include <vector>

namespace array {

using zcplx = std::complex<double>;

// S of the N x N matrix M (row-major; Z in ohm when `impedance`, else Y in
// S) for the references R[0 .. N-1] (ohm; real when M is Y), on `threads`
// LAPACK threads (0: every CPU the process may use). Throws
// std::invalid_argument for a reference without a positive real part, and
// std::runtime_error when Z + R or Y + G is singular.
std::vector<zcplx> s_parameters(std::span<const std::complex<float>> M, int N, bool impedance,
                                std::span<const zcplx> R, int threads = 0);

// The LAPACK calls alone: the inverse of the N x N matrix A, in place
// (zgetrf and zgetri), under the same thread setting as s_parameters. For
// the benchmarks, which hold S against it.
void invert_in_place(std::vector<zcplx>& A, int N, int threads = 0);

// B = A^-1 B in place, for the N x N matrix A and the N x nrhs matrix B,
// both by columns (zgesv; A is overwritten by its factors), under the same
// thread setting. Throws std::runtime_error when A is singular: "<subject>
// is singular (pivot k): <consequence>".
void solve_in_place(std::vector<zcplx>& A, int N, std::vector<zcplx>& B, int nrhs, int threads,
                    const char* subject, const char* consequence);

}  // namespace array
