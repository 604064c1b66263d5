/*
 * Runs a patch element under the suite's command-line frame, passing the frame's scheduler on to
 * the patch driver.
 */
#include "patchprog/command_line.h"

#include "cli/frame.h"
#include "patchprog/sweep_csv.h"

namespace patchprog {

int run_command_line(int argc, char** argv, const Element& e) {
  return cli::run(
      argc, argv,
      {e.program, e.summary, {e.listing_file}, csv_columns(), [&e](core::Scheduler& threads) {
         run_patch_program(e, threads);
       }});
}

}  // namespace patchprog
