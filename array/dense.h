// The dense algebra of the scan, behind one small interface: a matrix
// factored once and solved for many right-hand sides, and a matrix times
// many vectors. The suite's own is LAPACK and BLAS from Debian's OpenBLAS
// (zgetrf, zgetrs, zgemm); a build without them (WebAssembly) puts another
// in its place and keeps the rest of the scan.
//
// Matrices are complex double, stored by columns; a block of vectors of
// length N is N x count, by columns (vector k at [k N, (k + 1) N)).
#pragma once

#include <complex>
#include <memory>
#include <vector>

namespace array {

using zcplx = std::complex<double>;

// A matrix in factored form.
class Factored {
 public:
  virtual ~Factored() = default;
  virtual int size() const = 0;
  // Replaces each of the `count` columns of B by the solution X of A X = B.
  virtual void solve(zcplx* B, int count) const = 0;
};

class DenseAlgebra {
 public:
  virtual ~DenseAlgebra() = default;
  // A factored, taking its storage. std::runtime_error when A is singular.
  virtual std::unique_ptr<Factored> factor(std::vector<zcplx> A, int N) const = 0;
  // Y = A X for `count` vectors, A of `rows` x `columns`: Y is rows x count.
  virtual void multiply(const zcplx* A, int rows, int columns, const zcplx* X, int count,
                        zcplx* Y) const = 0;
};

// LAPACK and BLAS on `threads` threads (0: every CPU the process may use):
// OpenBLAS on one thread of its own, the work shared out in pieces of a
// fixed size, so that the numbers do not depend on the count of threads.
// OpenBLAS keeps one thread count for the process, so each call sets it
// and runs under one lock.
std::unique_ptr<DenseAlgebra> lapack(int threads = 0);

// LU factors with partial pivoting and a plain product, in C++ alone
// (array/dense_portable.cpp), on the calling thread.
std::unique_ptr<DenseAlgebra> portable();

// The build's own: LAPACK, or the portable algebra in a build without it
// (WebAssembly), where lapack() does not exist.
std::unique_ptr<DenseAlgebra> dense_algebra(int threads = 0);

}  // namespace array
