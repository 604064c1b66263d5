// Closed-form near and far fields of an infinitesimal current element.
#include "field/green.h"

#include <cmath>

#include "core/constants.h"

namespace field {

void GREJC(const RVec& R, const RVec& r, float k, CMat& G) {
  RMat P;
  float d;
  RRMAT(R, r, P, d);
  const GreenTerms f = grejc_terms(d, k);
  for (int n = 0; n < 9; ++n) {
    cplx t = P[n] * f.ab;
    if (n % 4 == 0) t = cplx(t.real() + 1.0f, t.imag()) - f.b;  // diagonal
    G[n] = t * f.g;
  }
}

void GRHJC(const RVec& R, const RVec& r, float k, CMat& H) {
  RMat C;
  float d;
  RCROSSI(R, r, C, d);
  const float kd = k * d;
  const float c = std::cos(kd);
  const float s = std::sin(kd);
  const float inv = 1.0f / d;
  const cplx h(-(c * inv + k * s) / core::FOUR_PI / d, -(k * c - s * inv) / core::FOUR_PI / d);
  for (int n = 0; n < 9; ++n) H[n] = h * C[n];
}

}  // namespace field
