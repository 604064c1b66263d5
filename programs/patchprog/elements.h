// The rectangular-patch coupling program.
#pragma once

#include "patchprog/driver.h"

namespace mcrect {

// The rectangular patch as the patch driver sees it.
const patchprog::Element& element();

// Main routine of the program.
void MCRECT();

}  // namespace mcrect
