// The dipole model reaching for the io layer.
#include "vee/current.h"  // the model's own header: found
#include "io/io.h"        // the layer above: not found
