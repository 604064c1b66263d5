// The patch model reaching for the array layer built on it.

// The model's own header: found.
#include "patch/rect.h"

// Not found.
#include "array/element.h"
