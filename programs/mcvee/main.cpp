// mcvee: mutual coupling between two identical Vee dipoles.
#include "mcvee/program.h"

int main(int argc, char** argv) { return mcvee::run_command_line(argc, argv); }
