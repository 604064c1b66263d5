// The patch model reaching for the plot library.

// A layer below the model: found.
#include "field/kernel.h"

// Not found.
#include "plot/device.h"
