// Vector and matrix routines of the field kernel, single precision, with the
// operations in the order the element models were written for.
#include "field/vector.h"

#include <cmath>

namespace field {

// Computes small vector products and the matrices of a point pair, writing results through
// reference parameters and keeping no state. VLINC reads X[i] and Y[i] before it writes Z[i], so Z
// may be X or Y.
void VLINC(float a, const RVec& X, float b, const RVec& Y, RVec& Z) {
  for (int i = 0; i < 3; ++i) {
    const float t = b * Y[i];
    Z[i] = a * X[i] + t;
  }
}

void CCDOT(cplx& s, const CVec& A, const CVec& B) { s = A[0] * B[0] + A[1] * B[1] + A[2] * B[2]; }

void CMTMUL(const CMat& M, const CVec& v, CVec& w) {
  for (int i = 0; i < 3; ++i) {
    // Cleared before v is read, so shared storage would lose v[i].
    w[i] = cplx(0.0f, 0.0f);
    for (int j = 0; j < 3; ++j) w[i] += M[j * 3 + i] * v[j];
  }
}

void RRMAT(const RVec& R, const RVec& r, RMat& P, float& d) {
  const RVec u = {R[0] - r[0], R[1] - r[1], R[2] - r[2]};
  const float s = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
  for (int j = 0; j < 3; ++j) {
    // u = (3, 0, 4) gives s = 25 and P[2] = 12 / 25 = 0.48; coincident points give 0 / 0, a NaN.
    for (int i = 0; i < 3; ++i) P[j * 3 + i] = u[i] * u[j] / s;
  }
  d = std::sqrt(s);
}

void RCROSSI(const RVec& R, const RVec& r, RMat& C, float& d) {
  const RVec u = {R[0] - r[0], R[1] - r[1], R[2] - r[2]};
  d = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  // u = (0, 0, 2) gives C[3] = -1 and C[1] = 1, which turns x into y.
  C[0] = C[4] = C[8] = 0.0f;
  C[3] = -u[2] / d;  // (1,2)
  C[6] = u[1] / d;   // (1,3)
  C[7] = -u[0] / d;  // (2,3)
  C[1] = -C[3];      // (2,1)
  C[2] = -C[6];      // (3,1)
  C[5] = -C[7];      // (3,2)
}

}  // namespace field
