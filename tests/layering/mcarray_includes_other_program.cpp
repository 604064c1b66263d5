// The array program reaching for a header of the patch programs.

// The API below the programs: found.
#include "api/array.h"

// Not found.
#include "patchprog/driver.h"
