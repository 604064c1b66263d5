// The patch model reaching for the plot library.
#include "field/kernel.h"  // a layer below the model: found
#include "plot/device.h"   // not found
