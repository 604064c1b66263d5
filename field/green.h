// Closed-form free-space fields of an infinitesimal current element.
#pragma once

#include "field/vector.h"

namespace field {

// Dyadic Green's function (I + grad grad / k^2) e^{-jkd} / (4 pi d) between
// field point R and source point r, wavenumber k (rad/m).
void GREJC(const RVec& R, const RVec& r, float k, CMat& G);
// Curl matrix: H_G p = grad(e^{-jkd} / (4 pi d)) x p.
void GRHJC(const RVec& R, const RVec& r, float k, CMat& H);

}  // namespace field
