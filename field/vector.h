// Small single-precision vector and matrix routines of the field kernel.
// 3 x 3 matrices are stored column by column: element (i, j), counted from 1,
// is at index (j - 1) * 3 + (i - 1).
#pragma once

#include <array>
#include <complex>

namespace field {

using cplx = std::complex<float>;
using RVec = std::array<float, 3>;
using CVec = std::array<cplx, 3>;
using RMat = std::array<float, 9>;
using CMat = std::array<cplx, 9>;

// Z = a X + b Y
void VLINC(float a, const RVec& X, float b, const RVec& Y, RVec& Z);
// s = A . B, no conjugation
void CCDOT(cplx& s, const CVec& A, const CVec& B);
// w = M v (w must not be v)
void CMTMUL(const CMat& M, const CVec& v, CVec& w);
// u = R - r: d = |u|, P = u u^T / |u|^2
void RRMAT(const RVec& R, const RVec& r, RMat& P, float& d);
// u = R - r: d = |u|, C v = (u / d) x v
void RCROSSI(const RVec& R, const RVec& r, RMat& C, float& d);

}  // namespace field
