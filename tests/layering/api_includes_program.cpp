// The API reaching for a program built on it.
#include "vee/sweep.h"        // a model below the API: found
#include "mcvee/program.h"    // not found
