// The API reaching for a program built on it.

// A model below the API: found.
#include "vee/sweep.h"

// Not found.
#include "mcvee/program.h"
