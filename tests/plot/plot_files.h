// Plot-file helpers shared by the plot tests: the records of a plot file,
// the moves among them, plotter coordinates, and a fresh run with a page open.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/plot_records.h"

namespace plottest {

using testsupport::Move;
using testsupport::moves_of;
using testsupport::plotter;

// Splits a plot file into its records; every record must end in CR LF.
std::vector<std::string> records_of(const std::string& bytes);
// Closes the plot stream and returns the records of its file.
std::vector<std::string> plot_records(const std::string& path);
// A fresh plot file in a new temporary folder, opened as the callers open it,
// with pen 1 selected.
std::string open_plot(const std::string& tag);
// Has hp2xx read every plot file opened since the last call.
void expect_hp2xx_reads_all();
// The records written after open_plot's "IN;" and "SP1;".
std::vector<std::string> page_records(const std::string& path);
// The io layer, the device layer and the plot state back at the start of a
// run, the console captured in `console`.
void fresh_run(std::ostringstream& console);
// A fresh run with the frame from (1, 1) to (9, 6) inches and a plot file
// open; returns its path.
std::string start_page(std::ostringstream& console, const std::string& tag);

}  // namespace plottest
