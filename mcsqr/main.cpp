// mcsqr: mutual coupling between two identical square microstrip patches.
#include "io/io.h"
#include "mcsqr/element.h"

int main() { return io::run_program(mcsqr::MCSQR); }
