// LU factors with partial pivoting in complex double, in C++ alone: the
// dense algebra of a build without LAPACK (array/dense_portable.cpp), and
// its inversion and solves (array/solve_portable.cpp). Matrices by
// columns, as LAPACK has them, so that either build reads the same
// storage the same way.
#pragma once

#include <complex>
#include <vector>

namespace array {

// A = P L U in place (zgetrf's layout: L below the diagonal with a unit
// diagonal, U on and above it; row k was swapped with row pivots[k]).
// Returns 0, or k + 1 for the first column k whose pivot is 0, as zgetrf's
// info: A is then singular and its factors are not to be used.
int lu_factor(std::complex<double>* A, int N, std::vector<int>& pivots);

// Each of the `count` columns of B (N x count) replaced by A^-1 B, from the
// factors of lu_factor.
void lu_solve(const std::complex<double>* LU, int N, const std::vector<int>& pivots,
              std::complex<double>* B, int count);

}  // namespace array
