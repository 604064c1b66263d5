// The rectangular-patch coupling program.
#pragma once

#include "patch/driver.h"

namespace mcrect {

// The rectangular patch as the patch driver sees it.
const patch::Element& element();

// Main routine of the program.
void MCRECT();

}  // namespace mcrect
