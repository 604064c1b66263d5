// The file-mode target of the fuzzer: runs one program of the suite with its
// answers from the parameter file named on the command line, exactly as if
// 1 (file input) and that name had been typed at the keyboard. The program
// is chosen when this file is compiled (MC_FUZZ_MCVEE, _MCRECT, _MCSQR or
// _MCCIRC).
#include <sstream>
#include <string>

#include "io/io.h"

#if defined(MC_FUZZ_MCVEE)
#include "mcvee/program.h"
#define MC_FUZZ_MAIN mcvee::MCVEE
#elif defined(MC_FUZZ_MCRECT)
#include "patchprog/elements.h"
#define MC_FUZZ_MAIN patchprog::MCRECT
#elif defined(MC_FUZZ_MCSQR)
#include "patchprog/elements.h"
#define MC_FUZZ_MAIN patchprog::MCSQR
#elif defined(MC_FUZZ_MCCIRC)
#include "patchprog/elements.h"
#define MC_FUZZ_MAIN patchprog::MCCIRC
#else
#error "no program chosen"
#endif

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::istringstream keyboard("1\n" + std::string(argv[1]) + "\n");
  io::set_keyboard(&keyboard);
  return io::run_program(MC_FUZZ_MAIN);
}
