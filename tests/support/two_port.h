// The coupling the patch programs list, for tests of the element models:
// YRES on the two-port with Y11 = Y22 = YG = YL = G and Y21 = Y12.
#pragma once

#include "patch/kernel.h"

namespace testsupport {

inline float coupling_db(float G, patch::cplx y21) {
  const patch::cplx g(G, 0.0f);
  const patch::Y2x2 Y = {g, y21, y21, g};
  float gmag, gang, cpl, tph;
  patch::cplx yin;
  patch::YRES(Y, g, g, gmag, gang, cpl, tph, yin);
  return cpl;
}

}  // namespace testsupport
