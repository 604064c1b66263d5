// mcarray run as a user runs it, in a fresh folder: the shipped examples
// write their Touchstone, CSV and plot files (hp2xx reads the plots), the
// same bytes on any number of threads; a file with problems gets one line
// for each, naming the file, the line, the key, what is wrong and what is
// allowed, and nothing is written; the command line of the other programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mcarray_run.h"
#include "tests/support/e2e.h"

namespace {

using testsupport::file_exists;
using testsupport::read_file;
using testsupport::RunResult;
using testsupport::write_file;

using mcarray_test::example;
using mcarray_test::exe;
using mcarray_test::files_in;

// Splits text at each end mark and drops the marks: "a\nb\n" gives {"a", "b"}, "a\n\nb" keeps the
// empty line between, and empty text gives no lines. A final mark adds no empty line, so the
// result is the same whether or not the text ends in one. The mark must not be empty: step would
// be 0 and the loop would never advance.
std::vector<std::string> lines(const std::string& text, const char* end = "\n") {
  std::vector<std::string> out;
  std::size_t at = 0;
  const std::size_t step = std::string(end).size();
  while (at < text.size()) {
    const std::size_t e = text.find(end, at);
    // The last piece may have no mark after it; substr then takes the rest of the text and the
    // loop stops.
    out.push_back(text.substr(at, e == std::string::npos ? std::string::npos : e - at));
    if (e == std::string::npos) break;
    at = e + step;
  }
  return out;
}

TEST(Mcarray, ExamplesWriteTheirFilesTheSameOnAnyThreads) {
  struct Example {
    const char* toml;
    // Ports is the number N of elements: it sets the .sNp extension and the expected line counts
    // of both tables.
    int ports, frequencies;
    const char* stem;
    // Ends the names of the matrix columns in the CSV header: "y_s" gives re_y_s and im_y_s.
    const char* matrix;
  };
  // The two shapes differ where the line counts do: a row of 16 pairs fills its lines of 4
  // exactly, a row of 7 leaves the second line short, and only the second example repeats its
  // matrix over several frequencies.
  for (const Example& x : {Example{"patch_grid.toml", 16, 1, "patch_grid", "y_s"},
                           Example{"dipole_line.toml", 7, 5, "dipole_line", "z_ohm"}}) {
    // Lives outside the loop over threads: the run on one thread fills it, and the run on four is
    // compared with it.
    std::map<std::string, std::string> first;
    for (const char* threads : {"1", "4"}) {
      const std::string dir = testsupport::make_temp_dir("mcarray-example");
      const RunResult r =
          testsupport::run_args(exe(), {example(x.toml), "--threads", threads}, dir, "");
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      const std::string stem = x.stem;
      const std::string ts = stem + ".s" + std::to_string(x.ports) + "p";
      // The whole set is compared, so a file left over in the folder fails the test as a missing
      // one does.
      EXPECT_EQ(files_in(dir),
                (std::set<std::string>{ts, stem + ".csv", stem + ".plt", stem + ".plt.svg"}));
      // The console lines end in CR LF, unlike the reports on stderr, which the tests below split
      // at a bare LF.
      const std::vector<std::string> out = lines(r.out, "\r\n");
      ASSERT_GE(out.size(), 4u) << r.out;
      EXPECT_EQ(out[1], " Touchstone file: " + ts + " (S, R 50 ohm)");
      EXPECT_EQ(out[3], " Layout plot: " + stem + ".plt and " + stem + ".plt.svg");

      // The Touchstone file: comments, the option line, one frequency line
      // each, and each of the N rows of a matrix on lines of 4 pairs.
      const std::vector<std::string> t = lines(read_file(dir + "/" + ts), "\r\n");
      // Counts the leading comment lines, so t[at] is the option line and the data start at at +
      // 1. The length of the comment block is left free above the minimum of three.
      std::size_t at = 0;
      while (at < t.size() && t[at][0] == '!') ++at;
      EXPECT_GE(at, 3u);
      ASSERT_LT(at, t.size());
      EXPECT_EQ(t[at], "# GHz S RI R 50");
      // Rounds N / 4 up: 16 ports give 19 / 4 = 4 lines a row, 7 ports give 10 / 4 = 2.
      const int lines_per_row = (x.ports + 3) / 4;
      // The data lines are 1 * 16 * 4 = 64 for the grid and 5 * 7 * 2 = 70 for the line. Empty
      // lines survive the split, so a blank line between matrices would break the count.
      EXPECT_EQ(t.size(),
                at + 1 + static_cast<std::size_t>(x.frequencies * x.ports * lines_per_row));
      // Read again unsplit, since the split lines look the same with or without a final line end.
      const std::string whole = read_file(dir + "/" + ts);
      EXPECT_EQ(whole.substr(whole.size() - 2), "\r\n");

      // The matrix CSV: a header, each pair once a frequency.
      const std::vector<std::string> csv = lines(read_file(dir + "/" + stem + ".csv"));
      // This file is split at a bare LF; a CR before it would stay in csv[0] and fail the
      // comparison.
      EXPECT_EQ(csv[0], std::string("frequency_ghz,m,n,xm_m,ym_m,zm_m,xn_m,yn_m,zn_m,re_") +
                            x.matrix + ",im_" + x.matrix +
                            ",re_s,im_s,re_s_conjugate,im_s_conjugate");
      // Pairs with m and n swapped count as one and the diagonal is included, N (N + 1) / 2 a
      // frequency: 136 for 16 ports, and 5 * 28 = 140 for 7, plus the header.
      EXPECT_EQ(csv.size(),
                1u + static_cast<std::size_t>(x.frequencies * x.ports * (x.ports + 1) / 2));

      EXPECT_EQ(testsupport::hp2xx_errors(dir + "/" + stem + ".plt"), "");
      // Compares every byte of each file, comments and plots included, so nothing written may
      // depend on the number of threads.
      for (const std::string& f : files_in(dir)) {
        const std::string bytes = read_file(dir + "/" + f);
        if (first.count(f)) {
          EXPECT_EQ(bytes, first[f]) << f << " differs between thread counts";
        } else {
          first[f] = bytes;
        }
      }
    }
  }
}

// A file, the files beside it, and the report expected, line for line.
struct Bad {
  // Also becomes the test's name, with an underscore for each character that is not a letter or
  // digit; the names must still differ after that.
  const char* name;
  // A map sorts by name, so the TOML file is first only while its name sorts before the others, as
  // "a.toml" does before "p.csv".
  std::map<std::string, std::string> files;  // the first is the TOML file run
  // Compared as a whole: the order and the number of the lines count, not only their text.
  std::vector<std::string> report;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Bad;
// without it a failure would print the parameter as raw bytes.
void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }

const char* const GOOD_RECT =
    "[element]\ntype = \"rect\"\nlength_m = 0.0306\nwidth_m = 0.04\nfrequency_ghz = 4.8\n"
    "points = 11\n";
// The common tail of the reports on touching elements, one from a list and one from a grid.
const char* const LAYOUT_ALLOWED =
    "a layout that the pair models hold: elements apart, parallel dipoles (in free space at one "
    "height), coplanar patches oriented alike";

const Bad BAD[] = {
    {"every bad key of a file",
     {{"a.toml",
       "[element]\ntype = \"square\"\nlength_m = 0\nfrequency_ghz = \"high\"\npoints = 1\n"
       "polarization = 0\nsize_m = 0.02\n\n[layout]\nnx = 2.5\nny = 3\ndy_wavelengths = -0.5\n"
       "dx_m = 0.1\ndx_wavelengths = 1\n\n[reference]\nz0_ohm = -50\n\n[output]\n"
       "touchstone = \"out.s5p\"\n"}},
     {"a.toml:3: element.length_m: 0 is not greater than 0; allowed: the resonant length of the "
      "square in metres, greater than 0",
      "a.toml:4: element.frequency_ghz: 'high' is not a number; allowed: one frequency in GHz, "
      "greater than 0 (a patch is a model of one frequency)",
      "a.toml:5: element.points: 1 is out of range; allowed: an integer from 2 to 101: points in "
      "each edge integral",
      "a.toml:7: element.size_m: unknown key; allowed: in [element] of type \"square\": type, "
      "length_m, frequency_ghz, points, polarization",
      "a.toml:10: layout.nx: 2.5 is not an integer; allowed: an integer of 1 or more: elements "
      "along x",
      "a.toml:12: layout.dy_wavelengths: -0.5 is not greater than 0; allowed: the spacing along y "
      "in metres or in wavelengths, greater than 0",
      "a.toml:14: layout.dx_wavelengths: given with layout.dx_m; allowed: one of layout.dx_m and "
      "layout.dx_wavelengths: the spacing along x in metres or in wavelengths, greater than 0",
      "a.toml:17: reference.z0_ohm: -50 is not greater than 0; allowed: the reference resistance "
      "in ohm, greater than 0 (default 50)"}},
    {"missing and unknown tables, an unknown type",
     {{"a.toml", "[element]\ntype = \"dipole\"\n[elements]\nx = 1\n"}},
     {"a.toml:1: [layout]: missing table; allowed: the table, with its keys",
      "a.toml:1: [output]: missing table; allowed: the table, with its keys",
      "a.toml:2: element.type: \"dipole\" is not an element; allowed: \"vee\", \"rect\", "
      "\"square\" or \"disc\"",
      "a.toml:3: elements: unknown table; allowed: [element], [layout], [reference], [output], "
      "[scan]"}},
    {"a positions file with problems",
     {{"a.toml",
       "[element]\ntype = \"disc\"\nradius_m = 0.0125\nfrequency_ghz = 4.8\npoints = 11\n"
       "[layout]\npositions_csv = \"p.csv\"\n[output]\nmatrix_csv = \"m.csv\"\n"},
      {"p.csv",
       "# positions\nx_m, y_m, z_m, orientation_deg\n0, 0, 0, 0\n0.1, abc, 0, 0\n"
       "0.2, 0, 0, 90\n0.3, 0\n"}},
     {"p.csv:2: z_m: patches are coplanar, in the plane of the array; allowed: x_m, y_m and "
      "orientation_deg; z_m only for dipoles over ground",
      "p.csv:4: y_m: \"abc\" is not a number; allowed: a position in metres",
      "p.csv:5: orientation_deg: element 3 is turned by 90 degrees and element 1 by 0; allowed: "
      "one orientation for all elements: the patches are oriented alike",
      "p.csv:6: (line): 2 values for 4 columns; allowed: one value for each column of the "
      "header"}},
    {"touching elements of a list, at the line of the second",
     {{"a.toml",
       "[element]\ntype = \"disc\"\nradius_m = 0.0125\nfrequency_ghz = 4.8\npoints = 11\n"
       "[layout]\npositions_csv = \"p.csv\"\n[output]\nmatrix_csv = \"m.csv\"\n"},
      {"p.csv", "x_m,y_m\n0,0\n0.1,0\n0.12,0\n"}},
     {std::string("p.csv:4: positions: elements 2 at (0.1, 0) m and 3 at (0.12, 0) m touch or "
                  "overlap; allowed: ") +
      LAYOUT_ALLOWED}},
    {"touching elements of a grid",
     {{"a.toml", std::string(GOOD_RECT) +
                     "[layout]\nnx = 3\nny = 2\ndx_m = 0.03\ndy_m = 0.05\n[output]\n"
                     "touchstone = \"x.s6p\"\n"}},
     {std::string("a.toml:7: [layout]: elements 1 at (0, 0) m and 2 at (0.03, 0) m touch or "
                  "overlap; allowed: ") +
      LAYOUT_ALLOWED}},
    {"wavelengths need one frequency; a Touchstone name for the wrong count",
     {{"a.toml",
       "[element]\ntype = \"vee\"\nlength_m = 0.5\ndiameter_m = 0.01\n"
       "frequency_ghz = [0.29, 0.3]\nself_points = 50\nmutual_points = 10\n[layout]\nnx = 1\n"
       "ny = 3\ndy_wavelengths = 0.5\n[output]\ntouchstone = \"line.s4p\"\n"}},
     {"a.toml:11: layout.dy_wavelengths: a length in wavelengths needs one frequency of the "
      "element; allowed: layout.dy_m in metres",
      "a.toml:13: output.touchstone: \"line.s4p\" does not end in .s3p, the extension from which "
      "readers take the number of ports; allowed: a file name ending in .s3p (N ports: one for "
      "each element)"}},
    {"outputs that are inputs or each other, and a missing folder",
     {{"a.toml", std::string(GOOD_RECT) +
                     "[layout]\nnx = 2\nny = 1\ndx_m = 0.05\n[output]\nmatrix_csv = \"a.toml\"\n"
                     "layout_plot = \"m.plt\"\ntouchstone = \"nowhere/x.s2p\"\n"}},
     {"a.toml:12: output.matrix_csv: \"a.toml\" is the run's TOML file; allowed: a file that the "
      "run does not read",
      "a.toml:14: output.touchstone: \"nowhere/x.s2p\": there is no folder 'nowhere'; allowed: a "
      "file that can be written"}},
    {"nothing to write",
     {{"a.toml", std::string(GOOD_RECT) + "[layout]\nnx = 1\nny = 1\n[output]\n"}},
     {"a.toml:10: output: nothing to write; allowed: at least one of touchstone, matrix_csv, "
      "layout_plot, scan_csv, scan_plot and aperture_plot"}},
};

class BadFile : public testing::TestWithParam<Bad> {};

TEST_P(BadFile, OneLineEachAndNothingWritten) {
  const Bad& b = GetParam();
  const std::string dir = testsupport::make_temp_dir("mcarray-bad");
  std::set<std::string> inputs;
  // Writes the case's files and keeps their names, to compare with what the folder holds after the
  // run.
  for (const auto& [name, text] : b.files) {
    write_file(dir + "/" + name, text);
    inputs.insert(name);
  }
  // The file is given by its bare name and the run starts in dir, so the reports begin with
  // "a.toml:" and not with the temporary path.
  const RunResult r = testsupport::run_args(exe(), {b.files.begin()->first}, dir, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(lines(r.err), b.report);
  EXPECT_EQ(files_in(dir), inputs);
}

// GoogleTest takes only letters, digits and underscores in a parameter's name: "nothing to write"
// becomes nothing_to_write. The cast is needed because isalnum is undefined for a negative char.
INSTANTIATE_TEST_SUITE_P(Reports, BadFile, testing::ValuesIn(BAD), [](const auto& info) {
  std::string s = info.param.name;
  for (char& ch : s)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
});

TEST(Mcarray, SyntaxErrorsAndUnreadableFiles) {
  const std::string dir = testsupport::make_temp_dir("mcarray-syntax");
  write_file(dir + "/a.toml", "[element]\ntype = \"rect\nlength_m = 1\n");
  RunResult r = testsupport::run_args(exe(), {"a.toml"}, dir, "");
  EXPECT_EQ(r.status, 2);
  // rfind from position 0 matches only at the start. The parser's own words, between this prefix
  // and the tail checked next, are left open.
  EXPECT_EQ(r.err.rfind("a.toml:2: (syntax): ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("; allowed: the syntax of TOML 1.0\n"), std::string::npos) << r.err;
  r = testsupport::run_args(exe(), {"none.toml"}, dir, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "none.toml: cannot be read: No such file or directory\n");
  EXPECT_EQ(files_in(dir), std::set<std::string>{"a.toml"});
}

TEST(Mcarray, CommandLineOfTheSuite) {
  const std::string dir = testsupport::make_temp_dir("mcarray-cli");
  RunResult r = testsupport::run_args(exe(), {"--version"}, dir, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("mcarray (mutual coupling suite) ") + MC_PROJECT_VERSION + "\n");
  r = testsupport::run_args(exe(), {"--help"}, dir, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: mcarray [OPTIONS] FILE"), std::string::npos) << r.out;
  // No file, a thread count that is not a number, and an option that is refused. The first entry
  // spells out its type because the braced ones after it have none to deduce from. No a.toml
  // exists yet, so these errors come from the command line alone.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"a.toml", "--threads", "abc"}, {"a.toml", "--csv", "x"}}) {
    r = testsupport::run_args(exe(), args, dir, "");
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_NE(r.err.find("Run 'mcarray --help' for the usage."), std::string::npos) << r.err;
  }
  r = testsupport::run_args(exe(), {"a.toml", "--threads", "abc"}, dir, "");
  EXPECT_EQ(r.err.rfind("mcarray: --threads: abc is not a number: N is 0", 0), 0u) << r.err;
  // Quiet: the files, and nothing on the console; --threads 0 (every CPU)
  // writes the bytes of one thread.
  write_file(dir + "/a.toml", std::string(GOOD_RECT) +
                                  "[layout]\nnx = 2\nny = 1\ndx_m = 0.05\n[output]\n"
                                  "touchstone = \"x.s2p\"\n");
  r = testsupport::run_args(exe(), {"a.toml", "--threads", "1"}, dir, "");
  ASSERT_EQ(r.status, 0) << r.err;
  // Kept before the next run, which writes to the same name.
  const std::string one_thread = read_file(dir + "/x.s2p");
  r = testsupport::run_args(exe(), {"a.toml", "--quiet", "--threads", "0"}, dir, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // Without this, two empty files would pass as equal.
  EXPECT_FALSE(one_thread.empty());
  EXPECT_EQ(read_file(dir + "/x.s2p"), one_thread);
}

}  // namespace
