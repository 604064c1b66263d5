// The elements of the patch programs: one row of a table per program, the
// words of its dialogue and listing beside the model of its patch.
#pragma once

#include <string_view>

#include "patchprog/driver.h"

namespace patchprog {

// The element of the program `program` (mcrect, mcsqr or mccirc);
// std::invalid_argument for a name the table does not hold.
const Element& element(std::string_view program);

// The main units of the three programs: the driver with their element, the
// sweeps on all the CPUs the process may use.
void MCRECT();
void MCSQR();
void MCCIRC();

}  // namespace patchprog
