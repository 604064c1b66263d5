// mcsqr: mutual coupling between two identical square microstrip patches.
#include "mcsqr/element.h"
#include "patchprog/command_line.h"

int main(int argc, char** argv) {
  return patchprog::run_command_line(
      argc, argv, "mcsqr", "Mutual coupling between two identical square microstrip patches",
      mcsqr::element());
}
