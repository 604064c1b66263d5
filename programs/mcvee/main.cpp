#include "cli/frame.h"
#include "mcvee/program.h"
#include "mcvee/sweep_csv.h"

int main(int argc, char** argv) {
  return cli::run(argc, argv,
                  {"mcvee",
                   "Mutual coupling between two identical Vee dipoles",
                   {"mcvee.out", "mcvee.cur"},
                   mcvee::csv_columns(),
                   [](core::Scheduler& threads) { mcvee::run(threads); }});
}
