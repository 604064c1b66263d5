// The array layer reaching for the API built on it.

// A model below the array: found.
#include "vee/sweep.h"

// Not found.
#include "api/coupling.h"
