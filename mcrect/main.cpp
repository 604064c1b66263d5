// Mutual coupling between two identical rectangular microstrip patches.
#include "io/io.h"
#include "mcrect/element.h"

int main() { return io::run_program(mcrect::MCRECT); }
