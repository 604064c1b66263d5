// Closed-form near and far fields of an infinitesimal current element.
#include "field/green.h"

#include <cmath>

#include "core/constants.h"

namespace field {

namespace {

// The scalar factors of GREJC at distance d: a + b, b and g, so that
// G = g [(a + b) P + (1 - b) I].
struct GreenTerms {
  cplx ab, b, g;
};

GreenTerms grejc_terms(float d, float k) {
  const float k2 = k * k;
  const cplx a((2.0f / d) / k2 / d - 1.0f, (2.0f * k) / k2 / d);
  const float dk = d * k;
  const cplx b((1.0f / dk) / dk, 1.0f / dk);
  const float kd = k * d;
  const cplx g(std::cos(kd) / core::FOUR_PI / d, -std::sin(kd) / core::FOUR_PI / d);
  return {a + b, b, g};
}

}  // namespace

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
