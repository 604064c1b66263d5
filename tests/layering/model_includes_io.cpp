// The dipole model reaching for the io layer.

// The model's own header: found.
#include "vee/current.h"

// The layer above: not found.
#include "io/io.h"
