// A patch program reaching for a header of the dipole program.

// The API below the programs: found.
#include "api/engine.h"

// Not found.
#include "mcvee/current_file.h"
