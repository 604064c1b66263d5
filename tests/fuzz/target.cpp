// The fuzzing target of one program of the suite, chosen when this file is
// compiled (MC_FUZZ_MCVEE, _MCRECT, _MCSQR or _MCCIRC):
//
//   fuzz_PROGRAM           the answers typed at the keyboard (standard input)
//   fuzz_PROGRAM FILE      the answers from the parameter file FILE, exactly
//                          as if 1 and that name had been typed
//
// A runaway file is a fault the fuzzer must see. The programs report a
// file-size limit as any failed write and end with status 2, so after each
// run the target looks at the files of its folder itself: one that has grown
// past the limit is removed (so that the next run starts clean) and the
// target aborts, which AFL++ counts as a crash.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

namespace {

// The limit of the corpus replay too: no session of the corpus comes near
// it.
constexpr std::uintmax_t FILE_LIMIT = 4u << 20;

// Removes every file below the working folder that is larger than the
// limit; true if there was one.
bool remove_runaway_files() {
  namespace fs = std::filesystem;
  bool found = false;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(".", ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::error_code size_ec;
    if (!it->is_regular_file(size_ec)) continue;
    const std::uintmax_t size = it->file_size(size_ec);
    if (size_ec || size <= FILE_LIMIT) continue;
    std::fprintf(stderr, "fuzz target: a runaway file: %s of %ju bytes\n",
                 it->path().string().c_str(), size);
    fs::remove(it->path(), size_ec);
    found = true;
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) return 2;
  std::istringstream keyboard(argc == 2 ? "1\n" + std::string(argv[1]) + "\n" : "");
  if (argc == 2) io::set_keyboard(&keyboard);
  const int status = io::run_program(MC_FUZZ_MAIN);
  if (remove_runaway_files()) std::abort();
  return status;
}
