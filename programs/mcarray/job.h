// What one run of mcarray does, read from its TOML file: the element, the
// layout (a grid, or a CSV file of positions), the reference and the
// outputs. Every key carries its unit in its name.
#pragma once

#include <string>
#include <vector>

#include "api/array.h"
#include "api/scan.h"

namespace mcarray {

// The [scan] table: the directions (every theta at every phi), the taper
// or the weights, the drive and the reference, and what its pages show.
struct ScanJob {
  bool on = false;
  int line = 1;
  std::vector<double> theta_deg, phi_deg;
  mc::Taper taper;
  std::string weights_file;     // as found from the TOML file's folder
  std::vector<double> weights;  // from it, one for each element
  mc::Drive drive = mc::Drive::GENERATORS;
  mc::Reference reference{50.0, true};
  std::size_t frequency = 0;  // the number of the element's frequency scanned
  // What the scan page plots against theta: "abs_gamma", "gamma_db" or
  // "vswr".
  std::string quantity = "abs_gamma";
  bool aperture_given = false;
  mc::Direction aperture;  // the direction of the aperture picture
};

struct Job {
  std::string file;  // the TOML file, as named
  mc::Element element;
  int element_line = 1;  // the table's line, for reports made later

  bool grid = false;
  mc::Grid g;
  std::string positions_file;  // as found from the TOML file's folder
  std::vector<mc::Position> positions;
  std::vector<double> orientations;  // empty, or one per element
  std::vector<int> position_lines;   // line of each element in its file
  int layout_line = 1;

  double z0_ohm = 50.0;

  std::string touchstone;  // "" for none
  char parameter = 'S';
  std::string matrix_csv;
  std::string layout_plot;  // HP-GL page; its SVG page beside it

  ScanJob scan;
  std::string scan_csv;       // one row per element and direction
  std::string scan_plot;      // the scan page: HP-GL, and its SVG page beside it
  std::string aperture_plot;  // the aperture picture: HP-GL and SVG

  int size() const { return grid ? g.nx * g.ny : static_cast<int>(positions.size()); }
};

// Reads the file into `job`. Every problem found goes into `problems`, one
// line each: "FILE:LINE: KEY: what is wrong; allowed: what is allowed".
// True when there is none.
bool read_job(const std::string& path, Job& job, std::vector<std::string>& problems);

// The extension of a Touchstone file of this many ports: ".s16p".
std::string array_extension(int ports);

// The problem line for `key` at `line` of `file`.
std::string problem(const std::string& file, int line, const std::string& key,
                    const std::string& what, const std::string& allowed);

}  // namespace mcarray
