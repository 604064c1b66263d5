/*
 * Runs MCVEE through io::run_program and returns its result as exit status.
 */
#include "io/io.h"
#include "mcvee/program.h"

int main() { return io::run_program(mcvee::MCVEE); }
