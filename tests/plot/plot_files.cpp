// Definitions of the shared plot-file helpers.
#include "plot_files.h"

#include <gtest/gtest.h>

#include <cmath>

#include "io/io.h"
#include "plot/device.h"
#include "plot/state.h"
#include "tests/support/e2e.h"

namespace plottest {

// Splits a plot file into its records; every record must end in CR LF.
std::vector<std::string> records_of(const std::string& bytes) {
  std::vector<std::string> recs;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "record without CR LF at the end of the file";
      break;
    }
    recs.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return recs;
}

// Closes the plot stream and returns the records of its file.
std::vector<std::string> plot_records(const std::string& path) {
  io::close(io::PLOT_FILE);
  return records_of(testsupport::read_file(path));
}

// A fresh plot file in a new temporary folder (the name fits a 40-column
// slot), opened the way the callers open it and with pen 1 in hand, as every
// caller selects a pen before it draws. (hp2xx's raster back ends cannot
// finish a label drawn before any pen is selected.)
std::vector<std::string>& opened_plots() {
  static std::vector<std::string> files;
  return files;
}

std::string open_plot(const std::string& tag) {
  std::string p = testsupport::make_temp_dir(tag) + "/t.plt";
  EXPECT_LE(p.size(), 40u);
  plot::PINITF(2, io::text(p, 40));
  plot::PPEN(1);
  opened_plots().push_back(p);
  return p;
}

// Has hp2xx read every plot file opened since the last call.
void expect_hp2xx_reads_all() {
  io::close(io::PLOT_FILE);
  std::vector<std::string> files;
  files.swap(opened_plots());
  for (const auto& f : files) EXPECT_HP2XX_ACCEPTS(f);
}

// The records written after open_plot's "IN;" and "SP1;".
std::vector<std::string> page_records(const std::string& path) {
  auto r = plot_records(path);
  EXPECT_GE(r.size(), 2u);
  if (r.size() < 2) return {};
  EXPECT_EQ("IN;", r[0]);
  EXPECT_EQ("SP1;", r[1]);
  r.erase(r.begin(), r.begin() + 2);
  return r;
}

// Puts the io layer, the device layer and the shared plot state back to the
// start of a run, the console captured in `console`.
void fresh_run(std::ostringstream& console) {
  io::reset();
  plot::reset_device_for_tests();
  plot::PLOTIF = plot::PlotIf{};
  plot::start_program_state();
  io::set_console(&console);
}

// A run started afresh with the frame from (1, 1) to (9, 6) inches, solid
// lines one record per point, and a new plot file open; returns its path.
std::string start_page(std::ostringstream& console, const std::string& tag) {
  fresh_run(console);
  auto& p = plot::PLOTIF;
  p.XFRMIN = 1;
  p.YFRMIN = 1;
  p.XFRMAX = 9;
  p.YFRMAX = 6;
  p.PATINC = 0;
  return open_plot(tag);
}

}  // namespace plottest
