// mccirc: mutual coupling between two identical circular microstrip patches.
#include "mccirc/element.h"
#include "patchprog/command_line.h"

int main(int argc, char** argv) {
  return patchprog::run_command_line(
      argc, argv, "mccirc", "Mutual coupling between two identical circular microstrip patches",
      mccirc::element());
}
