// Replays the fuzz corpus (tests/fuzz/corpus/<program>/<mode>/<input>)
// against the programs of this build: each input through its program, typed
// at the keyboard (mode "keyboard") or as the parameter file (mode "file"),
// in a folder of its own to which every write is confined. Each run must end
// with status 0 or 2 within the time limit, with no sanitizer report and no
// file (the console included) over the size limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "confine.h"
#include "tests/support/child.h"
#include "tests/support/e2e.h"

namespace {

namespace fs = std::filesystem;

// A few megabytes: no session of the corpus comes near it, and a runaway
// plot or console goes far past it.
constexpr std::uintmax_t FILE_LIMIT = 4u << 20;
// The file-size rlimit of a run: past it a write fails and the program ends
// with status 2 (it ignores SIGXFSZ), so that a runaway cannot fill the
// disk; the size check below finds the file.
constexpr rlim_t HARD_FILE_LIMIT = 2 * FILE_LIMIT;
constexpr auto TIME_LIMIT = std::chrono::seconds(30);

// The inputs of one program and mode, found when the test runs, so that a
// new input needs no rebuild.
struct Target {
  std::string program, mode;
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.program << " " << t.mode; }

std::vector<std::string> inputs_of(const Target& t) {
  const fs::path folder =
      fs::path(MC_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / t.program / t.mode;
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Runs one input and gives what is wrong with the run ("" when nothing is):
// a signal, a status other than 0 or 2, a time over the limit, a sanitizer
// report, a file over the size limit.
std::string replay(const Target& t, const std::string& answers) {
  const std::string dir = testsupport::make_temp_dir("replay");
  const std::string side = testsupport::make_temp_dir("replay-side");
  if (t.mode == "file") {
    testsupport::write_file(dir + "/p.par", answers);
    testsupport::write_file(side + "/stdin", "1\np.par\n");
  } else {
    testsupport::write_file(side + "/stdin", answers);
  }
  const std::string exe = testsupport::exe_path(t.program);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open((side + "/stdin").c_str(), O_RDONLY);
    const int out = open((side + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((side + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.c_str()) != 0) {
      _exit(120);
    }
    const rlimit lim{HARD_FILE_LIMIT, HARD_FILE_LIMIT};
    setrlimit(RLIMIT_FSIZE, &lim);
    // Where the kernel has no Landlock the run goes unconfined: the corpus
    // is reviewed, and the checks below still hold.
    fuzzing::confine_writes(dir);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(122);
  }
  if (pid < 0) return "cannot start the program";
  bool timed_out = false;
  const testsupport::Ended ended = testsupport::wait_within(pid, TIME_LIMIT, &timed_out);
  if (timed_out) return "still running after " + std::to_string(TIME_LIMIT.count()) + " s";
  std::string problems;
  const std::string err = testsupport::read_file(side + "/stderr");
  if (!ended.exited) {
    problems += "ended by signal " + std::to_string(ended.signal) + "\n";
  } else if (ended.status != 0 && ended.status != 2) {
    problems += "status " + std::to_string(ended.status) + "\n";
  }
  for (const char* report : {"Sanitizer", "runtime error"}) {
    if (err.find(report) != std::string::npos) problems += "a report: " + err + "\n";
  }
  for (const std::string& folder : {dir, side}) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.file_size() > FILE_LIMIT) {
        problems += entry.path().filename().string() + " is over the size limit (" +
                    std::to_string(entry.file_size()) + " bytes)\n";
      }
    }
  }
  if (!problems.empty()) problems += "standard error:\n" + err.substr(0, 2000);
  return problems;
}

class Replay : public ::testing::TestWithParam<Target> {};

TEST_P(Replay, EveryInputEndsInOrderWithBoundedFiles) {
  const auto inputs = inputs_of(GetParam());
  ASSERT_FALSE(inputs.empty()) << "no inputs";
  for (const std::string& path : inputs) {
    EXPECT_EQ("", replay(GetParam(), testsupport::read_file(path))) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Replay,
                         ::testing::Values(Target{"mcvee", "keyboard"}, Target{"mcvee", "file"},
                                           Target{"mcrect", "keyboard"}, Target{"mcrect", "file"},
                                           Target{"mcsqr", "keyboard"}, Target{"mcsqr", "file"},
                                           Target{"mccirc", "keyboard"}, Target{"mccirc", "file"}),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           return info.param.program + "_" + info.param.mode;
                         });

// The replay must still see a runaway file now that the programs report a
// file-size limit and end with status 2 instead of dying of SIGXFSZ: a
// session of 90 listed sweeps of 1001 rows writes a listing and a console
// of some 4.5 MB each and ends with status 0, and only the size check
// finds them.
TEST(ReplayCheck, ARunawayFileIsCaught) {
  std::string answers = "2\n3.06\n4.0\n4.8\n";
  for (int line = 0; line < 90; ++line) answers += "0\n0\n2\n30,40,0.01\n1\ny\nn\n";
  answers += "0\n0\n2\n0,0,0\n";
  const std::string problems = replay({"mcrect", "file"}, answers);
  EXPECT_NE(std::string::npos, problems.find("mcrect.out is over the size limit")) << problems;
  EXPECT_NE(std::string::npos, problems.find("stdout is over the size limit")) << problems;
}

}  // namespace
