// The patch model reaching for the API built on it.
#include "patch/kernel.h"   // the model's own header: found
#include "api/coupling.h"   // not found
