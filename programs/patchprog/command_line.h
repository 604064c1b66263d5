// The command line of a patch program (see cli/frame.h): its element runs
// under the frame, with the sweeps on the threads the command line asks for.
#pragma once

#include <string>

#include "patchprog/driver.h"

namespace patchprog {

int run_command_line(int argc, char** argv, const Element& e);

}  // namespace patchprog
