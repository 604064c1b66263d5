// The parameter files shipped in examples/ run as a new user runs them: each
// with its program in an empty folder, to the orderly stop, leaving the
// listing and every plot page the session names, each one a file that hp2xx
// reads; and every file they write is the same on every instruction set of
// the field kernel and on one CPU as on all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "field/kernel.h"
#include "tests/support/e2e.h"
#include "tests/support/isa.h"

namespace {

using testsupport::read_file;

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < s.size()) {
    std::size_t end = s.find('\n', at);
    if (end == std::string::npos) end = s.size();
    std::string line = s.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    at = end + 1;
  }
  return out;
}

std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct Example {
  const char* program;
  const char* listing_title;  // first line of the listing file
  const char* err = "";       // standard error
};

class Examples : public ::testing::TestWithParam<Example> {};

TEST_P(Examples, RunToTheStopAndWriteTheirListingAndPlots) {
  const Example& ex = GetParam();
  const std::string prog = ex.program;
  const std::string dir = testsupport::make_temp_dir("example-" + prog);
  const std::string par = read_file(std::string(MC_SOURCE_DIR) + "/examples/" + prog + ".par");
  ASSERT_FALSE(par.empty()) << "examples/" << prog << ".par";
  testsupport::write_file(dir + "/" + prog + ".par", par);

  const testsupport::RunResult r =
      testsupport::run(testsupport::exe_path(prog), dir, "1\n" + prog + ".par\n");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(ex.err, r.err);
  const std::string stop = "Stop - Program terminated.\r\n";
  ASSERT_GE(r.out.size(), stop.size());
  EXPECT_EQ(stop, r.out.substr(r.out.size() - stop.size()));

  const std::string listing = read_file(dir + "/" + prog + ".out");
  const std::string title = std::string(ex.listing_title) + "\r\n";
  ASSERT_GE(listing.size(), title.size()) << prog << ".out";
  EXPECT_EQ(title, listing.substr(0, title.size()));

  // The plot dialogue echoes each page's file name, as read from the
  // parameter file, after its prompt.
  const std::string prompt = " Enter Plot File Name ";
  const std::vector<std::string> answers = lines_of(par);
  std::vector<std::string> plots;
  for (const std::string& line : lines_of(r.out)) {
    if (line.rfind(prompt, 0) != 0) continue;
    EXPECT_EQ(prompt.size() + 40, line.size()) << line;
    const std::string name = trim_right(line.substr(prompt.size()));
    EXPECT_NE(answers.end(), std::find(answers.begin(), answers.end(), name))
        << name << " is not an answer of the parameter file";
    if (std::find(plots.begin(), plots.end(), name) == plots.end()) plots.push_back(name);
  }
  ASSERT_FALSE(plots.empty()) << "the example draws no plot";
  for (const std::string& name : plots) {
    SCOPED_TRACE(name);
    const std::string bytes = read_file(dir + "/" + name);
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ("IN;\r\n", bytes.substr(0, 5));
    EXPECT_HP2XX_ACCEPTS(dir + "/" + name);
  }
}

// Every file a run of the example leaves in its folder (the console and
// standard error among them), by name.
std::map<std::string, std::string> example_run(const std::string& prog, const std::string& prefix) {
  const std::string dir = testsupport::make_temp_dir("example-" + prog);
  testsupport::write_file(dir + "/" + prog + ".par",
                          read_file(std::string(MC_SOURCE_DIR) + "/examples/" + prog + ".par"));
  const testsupport::RunResult r =
      testsupport::run(testsupport::exe_path(prog), dir, "1\n" + prog + ".par\n", prefix);
  std::map<std::string, std::string> files = {{"status", std::to_string(r.status)}};
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename().string()] = read_file(entry.path().string());
  }
  return files;
}

// The files of a run with a prefix (MC_CPU=..., taskset), byte for byte
// those of the plain run, which is made once per program.
void expect_same_files(const std::string& prog, const std::string& prefix) {
  static std::map<std::string, std::map<std::string, std::string>> plain;
  if (!plain.count(prog)) plain[prog] = example_run(prog, "");
  const std::map<std::string, std::string>& all = plain.at(prog);
  ASSERT_EQ("0", all.at("status"));
  const std::map<std::string, std::string> run = example_run(prog, prefix);
  ASSERT_EQ(all.size(), run.size()) << prefix;
  for (const auto& [name, bytes] : all) {
    EXPECT_TRUE(run.count(name) && run.at(name) == bytes) << prefix << ": " << name << " differs";
  }
}

TEST_P(Examples, SameFilesOnOneCpu) {
  if (std::system("command -v taskset > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "taskset is not installed (Debian util-linux): no run pinned to one CPU";
  }
  expect_same_files(GetParam().program, "taskset -c 0");
  expect_same_files(GetParam().program, "MC_CPU=baseline taskset -c 0");
}

const Example EXAMPLES[] = {
    Example{"mcvee", " Mutual coupling between identical Vee dipoles"},
    // Its third radial line gives the rectangle a circular polarization.
    Example{"mcrect", " Mutual coupling between identical rect. patches",
            "warning: a rectangle of 3.06 x 4.0 cm has no second mode at the "
            "frequency of its first; with polarization -1.0 its rows add one "
            "all the same (circular polarization means a square or a disc)\r\n"},
    Example{"mcsqr", " Mutual coupling between identical square patches"},
    Example{"mccirc", " Mutual coupling between identical circular patches"}};

INSTANTIATE_TEST_SUITE_P(Shipped, Examples, ::testing::ValuesIn(EXAMPLES),
                         [](const ::testing::TestParamInfo<Example>& info) {
                           return std::string(info.param.program);
                         });

// Each example on each instruction set of the field kernel.
class ExamplesOnSet : public ::testing::TestWithParam<std::tuple<Example, field::Isa>> {};

TEST_P(ExamplesOnSet, SameFilesAsTheDefaultSet) {
  const auto& [example, isa] = GetParam();
  MC_SKIP_WITHOUT_ISA(isa);
  expect_same_files(example.program, std::string("MC_CPU=") + field::isa_name(isa));
}

INSTANTIATE_TEST_SUITE_P(Shipped, ExamplesOnSet,
                         ::testing::Combine(::testing::ValuesIn(EXAMPLES),
                                            ::testing::ValuesIn(field::ALL_ISAS)),
                         [](const ::testing::TestParamInfo<std::tuple<Example, field::Isa>>& info) {
                           return std::string(std::get<0>(info.param).program) + "_" +
                                  field::isa_name(std::get<1>(info.param));
                         });

}  // namespace
