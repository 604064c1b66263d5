// What the command line of a program asked for. Without arguments every
// field keeps its start value and the program runs as it always has.
#pragma once

#include <string>
#include <string_view>

namespace cli {

struct Options {
  std::string program;         // name of the program: mcvee, mcrect, mcsqr, mccirc
  std::string parameter_file;  // answers from this file, the input questions not asked
  int threads = 0;             // sweep threads; 0 takes every CPU the process may use
  bool quiet = false;          // no console records
  std::string csv_file;        // every sweep as CSV into this file; "" writes none
  bool svg = false;            // an SVG page beside every plot page
};

// The options of the run (start values until the command line is read).
const Options& options();
void set_options(const Options& o);

// The most sweep threads a command line may ask for.
inline constexpr int MAX_THREADS = 1024;

// What is wrong with `text` as the N of --threads N, "" when nothing is: N
// is a whole number from 0 (every CPU the process may use) to MAX_THREADS.
// A usable N is rewritten as its whole number ("2.0" becomes "2"), so that
// the command line reads it as one.
std::string check_threads(std::string& text);

// The unit of a separation for a reader of the sweeps: a unit label of the
// listings (" in.", " cm ", " m. ") without its blanks and points.
std::string unit_name(std::string_view label);

}  // namespace cli
