// A patch program reaching for a header of the dipole program.
#include "api/engine.h"           // the API below the programs: found
#include "mcvee/current_file.h"   // not found
