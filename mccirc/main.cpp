// mccirc: mutual coupling between two identical circular microstrip patches.
#include "io/io.h"
#include "mccirc/element.h"

int main() { return io::run_program(mccirc::MCCIRC); }
