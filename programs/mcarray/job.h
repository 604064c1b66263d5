// What one run of mcarray does, read from its TOML file: the element, the
// layout (a grid, or a CSV file of positions), the reference and the
// outputs. Every key carries its unit in its name.
#pragma once

#include <string>
#include <vector>

#include "api/array.h"

namespace mcarray {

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
