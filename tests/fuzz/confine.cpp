// confine FOLDER COMMAND [ARGUMENT...]: runs the command with every write of
// it and of what it starts confined to FOLDER (see confine.h). Refuses to
// run the command unconfined.
#include "confine.h"

#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: confine FOLDER COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const std::string problem = fuzzing::confine_writes(argv[1]);
  if (!problem.empty()) {
    std::fprintf(stderr, "confine: %s\n", problem.c_str());
    return 2;
  }
  execvp(argv[2], argv + 2);
  std::perror("confine: exec");
  return 2;
}
