// The patch model reaching for the API built on it.

// The model's own header: found.
#include "patch/kernel.h"

// Not found.
#include "api/coupling.h"
