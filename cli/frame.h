// The command line of the suite's programs and the frame that runs their
// main routine:
//
//   PROGRAM [FILE] [--csv FILE] [--svg] [--threads N] [--quiet]
//   PROGRAM --help | --version
//
// Without arguments the program runs exactly as it always has.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cli/csv.h"
#include "core/scheduler.h"

namespace cli {

struct Program {
  std::string name;                        // mcvee, mcrect, ...
  std::string summary;                     // first line of --help
  std::vector<std::string> fixed_files;    // files written under fixed names (the listing, ...)
  std::span<const CsvColumn> csv_columns;  // the columns of the CSV file
  std::function<void(core::Scheduler&)> main;
};

// The suite's version, from the project.
const char* version();

// Reads the command line and runs the program: its exit status. --help and
// --version give 0, a command line that cannot be used gives 2 with a
// report on standard error, and otherwise the status of the run (0 for
// the orderly stop, 2 for a failure).
int run(int argc, char** argv, const Program& program);

}  // namespace cli
