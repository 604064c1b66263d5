// A patch program: the row MC_PROGRAM of the element table, under the
// command line of the suite.
#include "patchprog/driver.h"
#include "patchprog/elements.h"

int main(int argc, char** argv) {
  return patchprog::run_command_line(argc, argv, patchprog::element(MC_PROGRAM));
}
