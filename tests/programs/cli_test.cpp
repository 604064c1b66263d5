// The command line of the four programs, run as a user runs them: a
// parameter file named on the command line, --threads, --quiet, --help,
// --version, command lines that cannot be used, the CSV on standard output
// and its columns against the listing and the API, and the files a --csv or
// --svg run must not overwrite.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/coupling.h"
#include "tests/support/e2e.h"

namespace {

using testsupport::read_file;
using testsupport::RunResult;

// Every file a run left in its folder (the test's own .stdin, .stdout and
// .stderr aside), with its bytes.
std::map<std::string, std::string> files_of(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    files[name] = read_file(entry.path().string());
  }
  return files;
}

std::string names_of(const std::map<std::string, std::string>& files) {
  std::string s;
  for (const auto& [name, bytes] : files) s += name + " ";
  return s;
}

// The same files, byte for byte.
void expect_same_files(const std::map<std::string, std::string>& expected,
                       const std::map<std::string, std::string>& got) {
  EXPECT_EQ(names_of(expected), names_of(got));
  for (const auto& [name, bytes] : expected) {
    auto it = got.find(name);
    if (it != got.end()) {
      EXPECT_TRUE(bytes == it->second) << name << " differs";
    }
  }
}

// A folder holding a copy of the program's shipped parameter file.
std::string folder_with_example(const std::string& prog, const std::string& tag) {
  const std::string dir = testsupport::make_temp_dir(prog + "-" + tag);
  const std::string par = read_file(std::string(MC_SOURCE_DIR) + "/examples/" + prog + ".par");
  EXPECT_FALSE(par.empty());
  testsupport::write_file(dir + "/" + prog + ".par", par);
  return dir;
}

std::string without_first(std::string s, const std::string& part) {
  const std::size_t at = s.find(part);
  if (at != std::string::npos) s.erase(at, part.size());
  return s;
}

struct Prog {
  const char* name;
  // The two questions of the dialogue that a parameter file on the command
  // line answers: the input choice and the prompt before the file name
  // (mcvee reads the name without one).
  const char* choice_prompt;
  const char* name_prompt;
};

const Prog PROGRAMS[] = {
    {"mcvee", " Enter input: 0 keyboard, 1 file ", ""},
    {"mcrect", " Input: 0 keyboard, 1 file ", " Enter file "},
    {"mcsqr", " Input: 0 keyboard, 1 file ", " Enter file "},
    {"mccirc", " Input: 0 keyboard, 1 file ", " Enter file "},
};

class CommandLine : public ::testing::TestWithParam<Prog> {
 protected:
  std::string exe() const { return testsupport::exe_path(GetParam().name); }
  std::string par() const { return std::string(GetParam().name) + ".par"; }
  RunResult run(const std::string& dir, const std::vector<std::string>& args,
                const std::string& input = "") const {
    return testsupport::run_args(exe(), args, dir, input);
  }
};

// `prog FILE.par` gives the listing, current and plot files of the dialogue
// run byte for byte, and its console without the two input questions; it
// reads nothing from the keyboard.
TEST_P(CommandLine, ParameterFileRunsAsTheDialogueDoes) {
  const Prog& p = GetParam();
  const std::string typed = folder_with_example(p.name, "typed");
  const std::string named = folder_with_example(p.name, "named");
  const RunResult dialogue = testsupport::run(exe(), typed, "1\n" + par() + "\n");
  const RunResult direct = run(named, {par()});
  ASSERT_EQ(0, dialogue.status) << dialogue.err;
  ASSERT_EQ(0, direct.status) << direct.err;
  // Warnings only, and the same both ways.
  EXPECT_EQ("", testsupport::without_warnings(direct.err));
  EXPECT_EQ(dialogue.err, direct.err);

  const auto expected = files_of(typed);
  EXPECT_GE(expected.size(), 3u) << names_of(expected);  // the parameter file, listing, a plot
  expect_same_files(expected, files_of(named));

  ASSERT_NE(std::string::npos, dialogue.out.find(p.choice_prompt));
  std::string console = without_first(dialogue.out, p.choice_prompt);
  if (*p.name_prompt) {
    ASSERT_NE(std::string::npos, console.find(p.name_prompt));
    console = without_first(console, p.name_prompt);
  }
  EXPECT_EQ(console, direct.out);
}

// The sweep threads and a quiet run change no byte of any file; the console
// is the same on one thread or three, and empty when quiet.
TEST_P(CommandLine, ThreadsAndQuietChangeNoFile) {
  const std::string plain = folder_with_example(GetParam().name, "plain");
  const RunResult reference = run(plain, {par()});
  ASSERT_EQ(0, reference.status) << reference.err;
  const auto expected = files_of(plain);

  struct Variant {
    std::vector<std::string> args;
    bool quiet;
  };
  const Variant variants[] = {
      {{"--threads", "1"}, false},           {{"--threads=3"}, false},
      {{"--threads", "0"}, false},           {{"--quiet"}, true},
      {{"--quiet", "--threads", "2"}, true},
  };
  for (const Variant& v : variants) {
    std::vector<std::string> args = v.args;
    args.insert(args.begin(), par());
    SCOPED_TRACE(args[1]);
    const std::string dir = folder_with_example(GetParam().name, "variant");
    const RunResult r = run(dir, args);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", testsupport::without_warnings(r.err));
    EXPECT_EQ(reference.err, r.err);
    EXPECT_EQ(v.quiet ? std::string() : reference.out, r.out);
    expect_same_files(expected, files_of(dir));
  }
}

// --help and --version answer and end with 0; a command line that cannot
// be used is reported on standard error with status 2. None of them starts
// the program: the folder stays empty and the console silent.
TEST_P(CommandLine, HelpVersionAndUnusableCommandLines) {
  const std::string name = GetParam().name;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // expected in standard output ("" for none at all)
    std::string err;  // expected in standard error ("" for none at all)
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: " + name + " [OPTIONS] [FILE]", ""},
      {{"-h"}, 0, "--threads N", ""},
      {{"--version"}, 0, name + " (mutual coupling suite) " MC_PROJECT_VERSION "\n", ""},
      {{"--frobnicate"}, 2, "", "--frobnicate"},
      {{"-x", "run.par"}, 2, "", "-x"},
      {{"--threads", "many"}, 2, "", name + ": --threads: many is not a number: N is 0"},
      {{"--threads", "1.5"}, 2, "", "--threads: 1.5 is not a whole number: N is 0"},
      {{"--threads=1025"}, 2, "", "--threads: 1025 is out of range: N is 0"},
      {{"--threads", "-1"}, 2, "", "--threads: -1 is out of range: N is 0"},
      {{"--threads"}, 2, "", "--threads"},
      {{"--csv"}, 2, "", "--csv"},
      {{"one.par", "two.par"}, 2, "", "two.par"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string dir = testsupport::make_temp_dir(name + "-args");
    const RunResult r = run(dir, c.args, "1\nrun.par\n");
    EXPECT_EQ(c.status, r.status);
    if (c.out.empty()) {
      EXPECT_EQ("", r.out);
    } else {
      EXPECT_NE(std::string::npos, r.out.find(c.out)) << r.out;
    }
    if (c.err.empty()) {
      EXPECT_EQ("", r.err);
    } else {
      EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
    }
    EXPECT_TRUE(files_of(dir).empty()) << names_of(files_of(dir));
  }
  // --version gives exactly one line.
  const RunResult v = run(testsupport::make_temp_dir(name + "-version"), {"--version"});
  EXPECT_EQ(name + " (mutual coupling suite) " MC_PROJECT_VERSION "\n", v.out);
}

// A parameter file that cannot be opened is the error report of the
// dialogue run, quiet or not; a quiet run writes nothing else.
TEST_P(CommandLine, MissingParameterFileIsReported) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    const std::string dir = testsupport::make_temp_dir(std::string(GetParam().name) + "-missing");
    std::vector<std::string> args = {"absent.par"};
    if (quiet) args.push_back("--quiet");
    const RunResult r = run(dir, args);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(0u, r.err.rfind("error: cannot open file 'absent.par'", 0)) << r.err;
    if (quiet) {
      EXPECT_EQ("", r.out);
    }
    EXPECT_EQ(std::string::npos, r.out.find(GetParam().choice_prompt)) << r.out;
  }
}

// Standard error without the records that are not warnings: the warnings.
std::string warnings_of(const std::string& err) {
  std::string kept;
  for (const std::string& line : testsupport::records(err)) {
    if (line.rfind("warning: ", 0) == 0) kept += line + "\r\n";
  }
  return kept;
}

// The same session run with `--csv run.csv` and with `--csv -`: standard
// output carries the bytes the first writes into run.csv, and standard
// error every console record, byte for byte, among the warnings; the other
// files are those of the first run, and no file '-' is made. Sets `err` to
// the second run's standard error.
void expect_csv_on_standard_output(const std::string& prog, std::vector<std::string> args,
                                   const std::string& keyboard, std::string* err = nullptr) {
  const std::string exe = testsupport::exe_path(prog);
  const std::string to_file = folder_with_example(prog, "csv-file");
  const std::string to_stdout = folder_with_example(prog, "csv-stdout");
  args.insert(args.end(), {"--csv", "run.csv"});
  const RunResult file = testsupport::run_args(exe, args, to_file, keyboard);
  args.back() = "-";
  const RunResult dash = testsupport::run_args(exe, args, to_stdout, keyboard);
  if (err != nullptr) *err = dash.err;
  ASSERT_EQ(0, file.status) << file.err;
  ASSERT_EQ(0, dash.status) << dash.err;

  auto files = files_of(to_file);
  const std::string csv = files["run.csv"];
  EXPECT_EQ(0u, csv.rfind("program,sweep,", 0)) << csv.substr(0, 80);
  EXPECT_EQ(csv, dash.out);
  EXPECT_NE(std::string::npos, file.out.find("Stop - Program terminated.\r\n"));
  EXPECT_EQ(file.out, testsupport::without_warnings(dash.err));
  EXPECT_EQ(file.err, warnings_of(dash.err));
  files.erase("run.csv");
  expect_same_files(files, files_of(to_stdout));
}

TEST_P(CommandLine, CsvToStandardOutput) {
  expect_csv_on_standard_output(GetParam().name, {par()}, "");
}

// A keyboard session with `--csv -` shows its prompts on standard error,
// and the invalid-answer lines and questions asked again.
TEST(CommandLineFiles, CsvToStandardOutputInAKeyboardSession) {
  struct Session {
    const char* program;
    std::string keyboard;
    std::string shown;  // on standard error: a question asked again
  };
  const Session sessions[] = {
      {"mcvee", "0\n0.5\n4\n0.01\n0\nhalf\n0.2997925\n250\n20\nn\n90\n0.5 1.5 0.5\n2\ny\nn\n-1\n",
       " Enter frequency (GHz)  Invalid frequency: \"half\" is not a number\r\n"
       " Enter frequency (GHz) "},
      {"mcrect", "0\n2\n3.06\n4.0\n0\n4.8\n0\n0\n5\n0.6,3.0,0.1\n2\ny\nn\n0\n0\n5\n0,0,0\n",
       " Input: 0 keyboard, 1 file  Enter units: 1 in., 2 cm, 3 mm, 4 m. "},
  };
  for (const Session& s : sessions) {
    SCOPED_TRACE(s.program);
    std::string err;
    expect_csv_on_standard_output(s.program, {}, s.keyboard, &err);
    EXPECT_NE(std::string::npos, err.find(s.shown)) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLine, ::testing::ValuesIn(PROGRAMS),
                         [](const ::testing::TestParamInfo<Prog>& info) {
                           return std::string(info.param.name);
                         });

// A CSV file as rows of cells by column name (no cell of these runs needs
// quotes).
std::vector<std::map<std::string, std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    std::vector<std::string> cells(1);
    for (char c : line) {
      if (c == ',') {
        cells.emplace_back();
      } else {
        cells.back() += c;
      }
    }
    lines.push_back(cells);
  }
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    EXPECT_EQ(lines[0].size(), lines[k].size()) << "row " << k;
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < lines[0].size() && c < lines[k].size(); ++c) {
      row[lines[0][c]] = lines[k][c];
    }
    rows.push_back(row);
  }
  return rows;
}

// The numbers after `label` on the listing record that begins with it.
std::vector<double> listed(const std::string& listing, const std::string& label) {
  for (const std::string& r : testsupport::records(listing)) {
    if (r.rfind(label, 0) != 0) continue;
    std::istringstream in(r.substr(label.size()));
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
  }
  ADD_FAILURE() << "no record '" << label << "' in the listing";
  return {};
}

double number(const std::map<std::string, std::string>& row, const std::string& column) {
  const auto it = row.find(column);
  if (it == row.end() || it->second.empty()) {
    ADD_FAILURE() << "no value in column " << column;
    return NAN;
  }
  return std::stod(it->second);
}

// The columns after the note: the frequency and the self terms, in every
// row, the note's too. Each equals what the listing prints of it, within
// the listing's last digit (frequency fixed(8,4); mcvee's self impedances
// fixed(8,2), of two dipoles at different heights over ground, so that
// Z11 /= Z22). The mutual quantity in S or ohm, formed from the row as a
// user would (Y21 = (Y21/Y11) G, Z21 = (Z21/R11) R11 with R11 = Re Z11),
// is the API's y21 or z21 for the same inputs, to single precision.
TEST(CsvColumns, FrequencyAndSelfTermsAgainstTheListingAndTheApi) {
  const std::vector<double> separations_m = {0.02, 0.05, 0.08};
  const mc::PatchLine line{0.0, 0.0, 11};
  // Patches in cm, one linear line along x from 2 cm (the elements
  // overlap: a note) by 3 cm; then the stop.
  const std::string patch_line = "0\n0\n11\n2 8 3\n1\ny\nn\n0\n0\n11\n0 0 0\n";
  struct Case {
    const char* program;
    std::string par;
    std::vector<std::complex<double>> api;  // y21 (S) or z21 (ohm) at separations_m
    float api_g;                            // G of the API (patches)
  };
  const std::vector<double> vee_separations_m = {0.5, 1.0, 1.5};
  const mc::VeeSweep vee =
      mc::vee({0.5, 0.01, 0.0, 0.2997925, 250, 20, true, 0.3, 0.6}, 90.0, vee_separations_m, 1);
  const mc::PatchSweep rect = mc::rect(0.0306, 0.04, 4.8, line, separations_m, 1);
  const mc::PatchSweep square = mc::square(0.04, 2.45, line, separations_m, 1);
  const mc::PatchSweep disc = mc::disc(0.0242, 2.45, line, separations_m, 1);
  const auto wide = [](const std::vector<mc::complex>& v) {
    return std::vector<std::complex<double>>(v.begin(), v.end());
  };
  const Case cases[] = {
      {"mcvee", "0.5\n4\n0.01\n0\n0.2997925\n250\n20\ny\n0.3 0.6\n90\n0.5 1.5 0.5\n1\ny\nn\n-1\n",
       wide(vee.z21), 0.0f},
      {"mcrect", "2\n3.06\n4.0\n4.8\n" + patch_line, wide(rect.y21), rect.g},
      {"mcsqr", "2\n4.0\n2.45\n" + patch_line, wide(square.y21), square.g},
      {"mccirc", "2\n2.42\n2.45\n" + patch_line, wide(disc.y21), disc.g},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const bool vee_pair = std::string(c.program) == "mcvee";
    const std::string dir = testsupport::make_temp_dir(std::string(c.program) + "-columns");
    testsupport::write_file(dir + "/run.par", c.par);
    const RunResult r =
        testsupport::run_args(testsupport::exe_path(c.program), {"run.par", "--csv", "-"}, dir, "");
    ASSERT_EQ(0, r.status) << r.err;
    const std::string listing = read_file(dir + "/" + c.program + ".out");
    const auto rows = csv_rows(r.out);
    ASSERT_EQ(3u, rows.size()) << r.out;
    EXPECT_EQ(vee_pair ? "" : "no result: the elements touch or overlap", rows[0].at("note"));

    const std::vector<double> f = listed(listing, " Frequency (GHz):");
    ASSERT_EQ(1u, f.size());
    std::vector<double> z11, z22;
    if (vee_pair) {
      z11 = listed(listing, " Self impedance of dipole 1:");
      z22 = listed(listing, " Self impedance of dipole 2:");
      ASSERT_EQ(2u, z11.size());
      ASSERT_EQ(2u, z22.size());
      EXPECT_GT(std::abs(z11[0] - z22[0]) + std::abs(z11[1] - z22[1]), 0.05) << "Z11 = Z22";
    }
    constexpr double LAST_DIGIT_2 = 0.005 + 1e-6, LAST_DIGIT_4 = 0.00005 + 1e-7;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      SCOPED_TRACE("row " + std::to_string(k + 1));
      const auto& row = rows[k];
      EXPECT_NEAR(f[0], number(row, "frequency_ghz"), LAST_DIGIT_4);
      if (vee_pair) {
        EXPECT_NEAR(z11[0], number(row, "re_z11_ohm"), LAST_DIGIT_2);
        EXPECT_NEAR(z11[1], number(row, "im_z11_ohm"), LAST_DIGIT_2);
        EXPECT_NEAR(z22[0], number(row, "re_z22_ohm"), LAST_DIGIT_2);
        EXPECT_NEAR(z22[1], number(row, "im_z22_ohm"), LAST_DIGIT_2);
      } else {
        EXPECT_EQ(c.api_g, static_cast<float>(number(row, "g_s")));
      }
      if (!row.at("note").empty()) continue;
      const std::complex<double> mutual =
          vee_pair ? std::complex<double>(number(row, "re_z21_r11"), number(row, "im_z21_r11")) *
                         number(row, "re_z11_ohm")
                   : std::complex<double>(number(row, "re_y21_y11"), number(row, "im_y21_y11")) *
                         number(row, "g_s");
      EXPECT_LE(std::abs(mutual - c.api[k]), 2e-6 * std::abs(c.api[k]))
          << mutual << " against the API's " << c.api[k];
    }
  }
}

// A CSV file named like a file of the run is refused before anything is
// written: the parameter file and an earlier listing stay as they were.
TEST(CommandLineFiles, CsvNeverReplacesAFileOfTheRun) {
  for (const std::string csv : {"mcvee.par", "mcvee.out", "./mcvee.cur"}) {
    SCOPED_TRACE(csv);
    const std::string dir = folder_with_example("mcvee", "csv-clash");
    testsupport::write_file(dir + "/mcvee.out", "earlier listing\r\n");
    testsupport::write_file(dir + "/mcvee.cur", "earlier table");
    const auto before = files_of(dir);
    const RunResult r =
        testsupport::run_args(testsupport::exe_path("mcvee"), {"mcvee.par", "--csv", csv}, dir, "");
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find("cannot write the CSV file")) << r.err;
    EXPECT_EQ(before, files_of(dir));
    EXPECT_EQ("", r.out);
  }
}

// A plot page named like the CSV file is refused as any clash of two
// streams is: the CSV keeps its rows.
TEST(CommandLineFiles, PlotFileNeverReplacesTheCsv) {
  const std::string dir = folder_with_example("mcvee", "plot-csv");
  std::string par = read_file(dir + "/mcvee.par");
  const std::size_t at = par.find("coupling.plt");
  ASSERT_NE(std::string::npos, at);
  par.replace(at, std::string("coupling.plt").size(), "run.csv");
  testsupport::write_file(dir + "/mcvee.par", par);
  const RunResult r = testsupport::run_args(testsupport::exe_path("mcvee"),
                                            {"mcvee.par", "--csv", "run.csv"}, dir, "");
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.err.find("run.csv")) << r.err;
  const std::string csv = read_file(dir + "/run.csv");
  EXPECT_EQ(0u, csv.rfind("program,sweep,", 0)) << csv.substr(0, 80);
  EXPECT_NE(std::string::npos, csv.find("\nmcvee,1,")) << "the rows of the first sweep";
}

// With --svg, a plot page named like an SVG page of the run, or whose SVG
// page would replace a plot page of the run, is refused; the pages written
// before stay whole.
TEST(CommandLineFiles, SvgPagesAndPlotPagesNeverReplaceEachOther) {
  struct Case {
    const char* first;   // name of the first page
    const char* second;  // name of the page that would replace a file of the first
  };
  const Case cases[] = {{"a.plt", "a.plt.svg"}, {"b.plt.svg", "b.plt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    const std::string dir = folder_with_example("mcvee", "svg-clash");
    std::string par = read_file(dir + "/mcvee.par");
    for (auto [from, to] : {std::pair<std::string, std::string>{"coupling.plt", c.first},
                            {"resistance.plt", c.second}}) {
      const std::size_t at = par.find(from);
      ASSERT_NE(std::string::npos, at);
      par.replace(at, from.size(), to);
    }
    testsupport::write_file(dir + "/mcvee.par", par);
    const RunResult r =
        testsupport::run_args(testsupport::exe_path("mcvee"), {"mcvee.par", "--svg"}, dir, "");
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find(c.second)) << r.err;
    const std::string hpgl = read_file(dir + "/" + c.first);
    const std::string svg = read_file(dir + "/" + std::string(c.first) + ".svg");
    EXPECT_EQ(0u, hpgl.rfind("IN;\r\n", 0));
    EXPECT_EQ(0u, svg.rfind("<?xml", 0));
    ASSERT_GE(svg.size(), 7u);
    EXPECT_EQ("</svg>\n", svg.substr(svg.size() - 7));
  }
}

}  // namespace
