// Mutual coupling between two identical rectangular microstrip patches.
#include "mcrect/element.h"
#include "patchprog/command_line.h"

int main(int argc, char** argv) {
  return patchprog::run_command_line(
      argc, argv, "mcrect", "Mutual coupling between two identical rectangular microstrip patches",
      mcrect::element());
}
