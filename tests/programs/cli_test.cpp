// The command line of the four programs, run as a user runs them: a
// parameter file named on the command line, --threads, --quiet, --help,
// --version, command lines that cannot be used, and the files a --csv or
// --svg run must not overwrite.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

INSTANTIATE_TEST_SUITE_P(Programs, CommandLine, ::testing::ValuesIn(PROGRAMS),
                         [](const ::testing::TestParamInfo<Prog>& info) {
                           return std::string(info.param.name);
                         });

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
