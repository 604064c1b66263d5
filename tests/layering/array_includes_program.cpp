// The array layer reaching for the program that writes its files.

// The array's own header: found.
#include "array/fill.h"

// Not found.
#include "mcarray/job.h"
