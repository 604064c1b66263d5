// Our own single-precision sine and cosine, the one the field kernel uses on
// every instruction set, so that results do not depend on the C library.
#pragma once

namespace field {

// sin x and cos x. Below 131072 in magnitude the argument is reduced by
// pi/2 in double precision (Cody-Waite, a two-part pi/2) and the minimax
// polynomials give at most about 1.5 ulp; above it an exact reduction by
// the bits of 2/pi takes the slow path with the same polynomials. NaN and
// the infinities give NaN.
void sin_cos(float x, float& s, float& c);

}  // namespace field
