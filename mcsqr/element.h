// The square patch as the shared patch-program driver sees it.
#pragma once

#include "patchprog/driver.h"

namespace mcsqr {

// Banner, the one size question, listing header, self term (Re Y11 of the
// perimeter current), mutual admittance and overlap test of the square patch.
const patchprog::Element& element();

// The main unit: runs the patch program with this element.
void MCSQR();

}  // namespace mcsqr
