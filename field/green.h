// Closed-form free-space fields of an infinitesimal current element.
#pragma once

#include <cmath>

#include "core/constants.h"
#include "field/vector.h"

namespace field {

// Dyadic Green's function (I + grad grad / k^2) e^{-jkd} / (4 pi d) between
// field point R and source point r, wavenumber k (rad/m).
void GREJC(const RVec& R, const RVec& r, float k, CMat& G);
// Curl matrix: H_G p = grad(e^{-jkd} / (4 pi d)) x p.
void GRHJC(const RVec& R, const RVec& r, float k, CMat& H);

// The scalar factors of GREJC at distance d: a + b, b and g, so that
// G = g [(a + b) P + (1 - b) I].
struct GreenTerms {
  cplx ab, b, g;
};

inline GreenTerms grejc_terms(float d, float k) {
  const float k2 = k * k;
  const cplx a((2.0f / d) / k2 / d - 1.0f, (2.0f * k) / k2 / d);
  const float dk = d * k;
  const cplx b((1.0f / dk) / dk, 1.0f / dk);
  const float kd = k * d;
  const cplx g(std::cos(kd) / core::FOUR_PI / d, -std::sin(kd) / core::FOUR_PI / d);
  return {a + b, b, g};
}

// w = G p with G = GREJC(R, r, k), for the loops that need only the electric
// field of electric moments. Every element of G and every product is formed
// with the same operations, in the same order, as GREJC followed by CMTMUL,
// so the result is the same to the bit; it only skips storing the matrix and
// forms each off-diagonal element once (G is symmetric).
inline void GREJC_APPLY(const RVec& R, const RVec& r, float k, const CVec& p, CVec& w) {
  const float u0 = R[0] - r[0], u1 = R[1] - r[1], u2 = R[2] - r[2];
  const float s = u0 * u0 + u1 * u1 + u2 * u2;
  const GreenTerms t = grejc_terms(std::sqrt(s), k);
  auto diag = [&](float uu) {
    const cplx e = (uu / s) * t.ab;
    return (cplx(e.real() + 1.0f, e.imag()) - t.b) * t.g;
  };
  auto off = [&](float uv) { return ((uv / s) * t.ab) * t.g; };
  const cplx g00 = diag(u0 * u0), g11 = diag(u1 * u1), g22 = diag(u2 * u2);
  const cplx g01 = off(u0 * u1), g02 = off(u0 * u2), g12 = off(u1 * u2);
  const cplx zero(0.0f, 0.0f);
  w[0] = zero + g00 * p[0] + g01 * p[1] + g02 * p[2];
  w[1] = zero + g01 * p[0] + g11 * p[1] + g12 * p[2];
  w[2] = zero + g02 * p[0] + g12 * p[1] + g22 * p[2];
}

}  // namespace field
