// mcarray's scan run as a user runs it: the shipped scan examples write
// their CSV file and pages (hp2xx reads them), the same bytes on any
// number of threads, with the centre of the dipole line where the closed
// form of its model puts it; weights from a file reach the rows, and the
// mismatch efficiency is what the rows' waves give; a [scan] table with
// problems gets one line for each, and nothing is written.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mcarray_run.h"
#include "tests/support/e2e.h"

namespace {

using testsupport::read_file;
using testsupport::RunResult;
using testsupport::write_file;

using mcarray_test::example;
using mcarray_test::exe;
using mcarray_test::files_in;

// std::getline keeps empty parts between separators but yields none after a closing one: "a,,b"
// gives three parts, "a\nb\n" gives two. A file or report that ends in a newline therefore adds no
// blank last entry, and an empty text gives an empty vector.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

// The scan CSV as rows of cells by column name.
struct Csv {
  // The columns in file order; the maps of the rows sort by name and lose it, so a check of the
  // order needs this list.
  std::vector<std::string> header;
  std::vector<std::map<std::string, std::string>> rows;
};

// The first line names the columns and every later line becomes one map from name to cell text.
// Cells stay text, so a test chooses between comparing the exact spelling and parsing with
// std::stod.
Csv read_csv(const std::string& path) {
  Csv c;
  const std::vector<std::string> lines = split(read_file(path), '\n');
  // at(0) throws on an empty file, which fails the test instead of reading past the end of the
  // vector.
  c.header = split(lines.at(0), ',');
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> cells = split(lines[i], ',');
    std::map<std::string, std::string> row;
    // Stops at the shorter of the two: cells beyond the header are dropped, and a short line
    // leaves its last columns out of the map, so that row.at() on one of them throws.
    for (std::size_t k = 0; k < cells.size() && k < c.header.size(); ++k)
      row[c.header[k]] = cells[k];
    c.rows.push_back(row);
  }
  return c;
}

// The header of a scan of patches, in file order. Entries 14 and 15 (from 0), re_y_s and im_y_s,
// are the two that the examples test overwrites by index; inserting a column before them means
// moving those indices too.
const std::vector<std::string> PATCH_COLUMNS = {
    "frequency_ghz", "drive",  "theta_deg",          "phi_deg",  "element",   "x_m",      "y_m",
    "z_m",           "weight", "re_gamma",           "im_gamma", "abs_gamma", "gamma_db", "vswr",
    "re_y_s",        "im_y_s", "mismatch_efficiency"};

// Runs each shipped example with one thread and then with four, each time in a fresh folder, and
// holds the files, the header, the count of rows and the bytes against what is expected. The
// dipole line alone is also checked for a value.
TEST(McarrayScan, ExamplesWriteTheirFilesTheSameOnAnyThreads) {
  struct Example {
    const char* stem;
    // Their product is the count of data rows, one for each element in each direction: 81 x 21 =
    // 1701 for the dipole line, 61 x 3 x 256 = 46848 for the patch grid.
    int directions, elements;
    const char* active;  // the active term's columns
  };
  for (const Example& x : {Example{"scan_dipole_line", 81, 21, "z_ohm"},
                           Example{"scan_dipole_grid", 81 * 2, 81, "z_ohm"},
                           Example{"scan_patch_grid", 61 * 3, 256, "y_s"}}) {
    // File name to bytes, filled by the one-thread run and compared by the four-thread run. It is
    // declared inside the loop over the examples, so each example starts with an empty map.
    std::map<std::string, std::string> first;
    for (const char* threads : {"1", "4"}) {
      // A folder for each run: files left from the one-thread run would otherwise satisfy the file
      // check of the next.
      const std::string dir = testsupport::make_temp_dir("mcarray-scan");
      const RunResult r = testsupport::run_args(
          exe(), {example(std::string(x.stem) + ".toml"), "--threads", threads}, dir, "");
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      const std::string s = x.stem;
      // Equality of the sets, so an unexpected extra file fails as well as a missing one.
      EXPECT_EQ(files_in(dir),
                (std::set<std::string>{s + ".csv", s + ".plt", s + ".plt.svg", s + "_aperture.plt",
                                       s + "_aperture.plt.svg"}));
      // The summary states the count of rows itself; for the dipole line it must read "(1701
      // rows)" and end in a carriage return and a newline.
      EXPECT_NE(r.out.find(" Scan CSV: " + s + ".csv (" +
                           std::to_string(x.directions * x.elements) + " rows)\r\n"),
                std::string::npos)
          << r.out;
      const Csv csv = read_csv(dir + "/" + s + ".csv");
      std::vector<std::string> columns = PATCH_COLUMNS;
      // Dipoles report the active term as re_z_ohm and im_z_ohm, patches as re_y_s and im_y_s; the
      // other columns are common to both.
      columns[14] = std::string("re_") + x.active;
      columns[15] = std::string("im_") + x.active;
      EXPECT_EQ(csv.header, columns);
      EXPECT_EQ(csv.rows.size(), static_cast<std::size_t>(x.directions * x.elements));
      for (const char* page : {".plt", "_aperture.plt"}) {
        EXPECT_EQ(testsupport::hp2xx_errors(dir + "/" + s + page), "") << s << page;
      }
      for (const std::string& f : files_in(dir)) {
        const std::string bytes = read_file(dir + "/" + f);
        if (first.count(f)) {
          EXPECT_EQ(bytes, first[f]) << f << " differs between thread counts";
        } else {
          first[f] = bytes;
        }
      }
      if (s != "scan_dipole_line") continue;
      // The centre of 21 dipoles at 60 degrees, generators: the closed form
      // of the model gives abs Gamma 0.28266 (validation/closed_form.py
      // driven as validation/scan.py drives it).
      bool seen = false;
      for (const auto& row : csv.rows) {
        // Both cells are compared as text, so "60.0" would not match. Element numbers start at 1,
        // which makes 11 the middle one of 21.
        if (row.at("theta_deg") != "60" || row.at("element") != "11") continue;
        EXPECT_NEAR(std::stod(row.at("abs_gamma")), 0.28266, 2e-3);
        EXPECT_EQ(row.at("drive"), "generators");
        seen = true;
      }
      // Without this, a change in how angles or elements are written would match no row and skip
      // the value check unnoticed.
      EXPECT_TRUE(seen);
    }
  }
}

// Seven lines of TOML. The line numbers in the expected reports count from here, so adding or
// removing a line shifts them all.
const char* const DIPOLE =
    "[element]\ntype = \"vee\"\nlength_m = 0.5\ndiameter_m = 0.01\nfrequency_ghz = 0.2997925\n"
    "self_points = 100\nmutual_points = 20\n";

TEST(McarrayScan, WeightsFromAFileDriveTheElements) {
  const std::string dir = testsupport::make_temp_dir("mcarray-weights");
  write_file(dir + "/p.csv", "x_m,y_m\n0,0\n0,0.5\n0,1.1\n");
  // The rows are out of order on purpose, below a comment line and a header with a space: weights
  // must be assigned by element number, not by position in the file.
  write_file(dir + "/w.csv", "# amplitudes\nelement, weight\n3, 0.5\n1, 1\n2, -2\n");
  write_file(dir + "/a.toml", std::string(DIPOLE) +
                                  "[layout]\npositions_csv = \"p.csv\"\n[scan]\n"
                                  "theta_deg = [0, 40]\nphi_deg = 90\nweights_csv = \"w.csv\"\n"
                                  "z0_ohm = 50\n[output]\nscan_csv = \"s.csv\"\n");
  const RunResult r = testsupport::run_args(exe(), {"a.toml"}, dir, "");
  ASSERT_EQ(r.status, 0) << r.err;
  const Csv csv = read_csv(dir + "/s.csv");
  // Three elements in two directions. A failed assertion ends the test here, before the loops
  // index rows that are not there.
  ASSERT_EQ(csv.rows.size(), 6u);
  // The same weights in element order, 1 to 3.
  const double w[3] = {1.0, -2.0, 0.5};
  for (int d = 0; d < 2; ++d) {
    // With generators |a_m| is the weight and |b_m| = |Gamma_m| |a_m|.
    double in = 0.0, out = 0.0;
    for (int m = 0; m < 3; ++m) {
      // Rows run through all elements of one direction before the next, so direction 1 starts at
      // row 3.
      const auto& row = csv.rows[3 * d + m];
      EXPECT_EQ(std::stod(row.at("weight")), w[m]);
      const double g = std::stod(row.at("abs_gamma"));
      in += w[m] * w[m];
      // Powers add, so the sign of a weight drops out: in = 1 + 4 + 0.25 = 5.25. If every abs
      // Gamma were 0.5, out would be 1.3125 and the efficiency 1 - 1.3125 / 5.25 = 0.75.
      out += w[m] * w[m] * g * g;
      // abs Gamma, its dB and the VSWR are one quantity.
      EXPECT_NEAR(std::stod(row.at("gamma_db")), 20 * std::log10(g), 1e-9);
      // (A small element beside strong ones may get back more than its
      // generator sends: abs Gamma above 1, no finite VSWR.)
      if (g < 1) {
        // For abs Gamma 0.5 this is 1.5 / 0.5 = 3. The formula divides by zero at 1 and turns
        // negative above it, hence the branch.
        EXPECT_NEAR(std::stod(row.at("vswr")), (1 + g) / (1 - g), 1e-9);
      } else {
        EXPECT_EQ(row.at("vswr"), "inf");
      }
    }
    // The efficiency belongs to the whole direction; it is read from the direction's first row.
    EXPECT_NEAR(std::stod(csv.rows[3 * d].at("mismatch_efficiency")), 1 - out / in, 1e-12);
  }
}

struct Bad {
  const char* name;
  std::string scan;                           // the [scan] table and what follows
  std::map<std::string, std::string> others;  // files beside the TOML file
  // The whole of stderr, line by line and in order, with the weights file named without its
  // folder.
  std::vector<std::string> report;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }

// The TOML file's first 11 lines: a dipole and a 1 x 3 grid.
const std::string HEAD = std::string(DIPOLE) + "[layout]\nnx = 1\nny = 3\ndy_m = 0.5\n";

const Bad BAD[] = {
    {"every bad key of the table",
     "[scan]\ntheta_deg = [0, 30, 20]\nphi_deg = \"E\"\ntaper = \"hann\"\nnbar = 4\n"
     "drive = \"amplifiers\"\nz0_ohm = -50\nfrequency_ghz = 0.3\nplot_quantity = \"db\"\n"
     "aperture_direction_deg = [100, 0]\nbeam = 1\n[output]\nscan_csv = \"s.csv\"\n",
     {},
     {"a.toml:13: scan.theta_deg: 20 does not follow 30; allowed: theta in degrees from -90 to "
      "90: a number, an increasing list, or a range { from = 0, to = 60, step = 1 }",
      "a.toml:14: scan.phi_deg: 'E' is not a number, a list or a range; allowed: phi in degrees: "
      "a number, an increasing list or a range (default [0, 90], the E and H planes)",
      "a.toml:15: scan.taper: \"hann\" is not a taper; allowed: \"uniform\" (default), "
      "\"cosine\" or \"taylor\"",
      "a.toml:16: scan.nbar: given without taper \"taylor\"; allowed: with taper \"taylor\"",
      "a.toml:17: scan.drive: \"amplifiers\" is not a drive; allowed: \"generators\" (default) "
      "or \"imposed\"",
      "a.toml:18: scan.z0_ohm: -50 is not a reference; allowed: \"conjugate\" (default: each "
      "port the conjugate of its element's self impedance), or a resistance in ohm, greater "
      "than 0",
      "a.toml:19: scan.frequency_ghz: 0.3 GHz is not a frequency of the element; allowed: one of "
      "the element's frequencies in GHz: 0.2997925",
      "a.toml:20: scan.plot_quantity: \"db\" is not a quantity of the scan page; allowed: "
      "\"abs_gamma\" (default), \"gamma_db\" or \"vswr\"",
      "a.toml:21: scan.aperture_direction_deg: [ 100, 0 ] is not a direction; allowed: [theta, "
      "phi] in degrees, theta from -90 to 90",
      "a.toml:22: scan.beam: unknown key; allowed: in [scan]: theta_deg, phi_deg, taper, "
      "pedestal_db, nbar, sidelobe_db, weights_csv, drive, z0_ohm, frequency_ghz, "
      "plot_quantity, aperture_direction_deg"}},
    {"a taper's own keys, a range and the outputs",
     "[scan]\ntheta_deg = { from = 10, to = 0, step = 1 }\ntaper = \"taylor\"\n"
     "pedestal_db = -10\nsidelobe_db = -10\n[output]\nscan_plot = \"s.plt\"\n"
     "aperture_plot = \"a.plt\"\n",
     {},
     {"a.toml:12: scan.nbar: missing; allowed: an integer from 1 to 100: the nearly equal side "
      "lobes",
      "a.toml:13: scan.theta_deg: from 10 to 0 in steps of 1 is not an increasing range; allowed: "
      "theta in degrees from -90 to 90: a number, an increasing list, or a range { from = 0, to "
      "= 60, step = 1 }",
      "a.toml:15: scan.pedestal_db: given with taper \"taylor\"; allowed: with taper \"cosine\"",
      "a.toml:16: scan.sidelobe_db: -10 is out of range; allowed: the side-lobe level in dB, "
      "from -200 to below -13.26 (uniform)",
      "a.toml:19: output.aperture_plot: scan.aperture_direction_deg is not given; allowed: a "
      "direction [theta, phi] in [scan] for the picture"}},
    {"a scan that writes nothing",
     "[scan]\ntheta_deg = 0\n[output]\nmatrix_csv = \"m.csv\"\n",
     {},
     {"a.toml:12: [scan]: nothing of the scan is written; allowed: output.scan_csv, "
      "output.scan_plot or output.aperture_plot"}},
    {"an output of the scan without a scan",
     "[output]\nscan_csv = \"s.csv\"\n",
     {},
     {"a.toml:13: output.scan_csv: given without a [scan] table; allowed: a [scan] table"}},
    {"a scan page without the E or H plane",
     "[scan]\ntheta_deg = [0, 10]\nphi_deg = 45\n[output]\nscan_plot = \"s.plt\"\n",
     {},
     {"a.toml:16: output.scan_plot: scan.phi_deg holds neither the E plane nor the H plane; "
      "allowed: phi 0 (the E plane) or 90 (the H plane) among scan.phi_deg"}},
    {"a file of weights with problems",
     "[scan]\ntheta_deg = 0\nweights_csv = \"w.csv\"\ntaper = \"cosine\"\npedestal_db = -10\n"
     "[output]\nscan_csv = \"s.csv\"\n",
     {{"w.csv", "element,weight\n1, 1\n4, 1\n1, 2\n2, 0\n"}},
     {"a.toml:15: scan.taper: given with scan.weights_csv; allowed: a taper or a file of "
      "weights, not both",
      "w.csv:3: element: \"4, 1\" does not name an element; allowed: an element from 1 to 3, "
      "then its weight",
      "w.csv:4: element: element 1 is given on line 2; allowed: each element once",
      "w.csv:5: weight: \"0\" is not a weight; allowed: a finite number other than 0: an element "
      "that is not driven has no active reflection"}},
};

class BadScan : public testing::TestWithParam<Bad> {};

TEST_P(BadScan, OneLineEachAndNothingWritten) {
  const Bad& b = GetParam();
  const std::string dir = testsupport::make_temp_dir("mcarray-bad-scan");
  write_file(dir + "/a.toml", HEAD + b.scan);
  // Grows with each file written below, to become the exact content the folder must still have
  // after the run.
  std::set<std::string> inputs = {"a.toml"};
  for (const auto& [name, text] : b.others) {
    write_file(dir + "/" + name, text);
    inputs.insert(name);
  }
  const RunResult r = testsupport::run_args(exe(), {"a.toml"}, dir, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  std::vector<std::string> report = split(r.err, '\n');
  // By reference, since the lines are shortened in place before the comparison.
  for (std::string& line : report) {
    // The weights file is named by its path from the TOML file's folder.
    if (line.rfind(dir + "/", 0) == 0) line = line.substr(dir.size() + 1);
  }
  EXPECT_EQ(report, b.report);
  EXPECT_EQ(files_in(dir), inputs);
}

INSTANTIATE_TEST_SUITE_P(Reports, BadScan, testing::ValuesIn(BAD), [](const auto& info) {
  std::string s = info.param.name;
  // GoogleTest allows only letters, digits and underscores in these names: "a taper's own keys"
  // starts as "a_taper_s_own_keys". The names must stay distinct after this replacement. The cast
  // is needed because std::isalnum is undefined for a negative char.
  for (char& ch : s)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
});

// Each key here is acceptable by itself and only the combination with the layout is not, so the
// report names the line of [scan], 7 + 3 = 10, and no single key.
TEST(McarrayScan, WhatTheArrayCannotScanIsReportedAtTheTable) {
  // A Taylor taper on a list of positions, which has no rows to lay it on.
  const std::string dir = testsupport::make_temp_dir("mcarray-scan-refused");
  write_file(dir + "/p.csv", "x_m,y_m\n0,0\n0,0.5\n");
  write_file(dir + "/a.toml", std::string(DIPOLE) +
                                  "[layout]\npositions_csv = \"p.csv\"\n[scan]\ntheta_deg = 0\n"
                                  "taper = \"taylor\"\nnbar = 3\nsidelobe_db = -25\n"
                                  "[output]\nscan_csv = \"s.csv\"\n");
  const RunResult r = testsupport::run_args(exe(), {"a.toml"}, dir, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "a.toml:10: [scan]: invalid taper: a cosine or Taylor taper is laid on the rows and "
            "columns of a grid; a list of positions takes weights, one for each element; "
            "allowed: a scan that the array allows\n");
  EXPECT_EQ(files_in(dir), (std::set<std::string>{"a.toml", "p.csv"}));
}

}  // namespace
