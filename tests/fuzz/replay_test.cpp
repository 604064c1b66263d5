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
#include "tests/support/e2e.h"

namespace {

namespace fs = std::filesystem;

// A few megabytes: no session of the corpus comes near it, and a runaway
// plot or console goes far past it.
constexpr std::uintmax_t FILE_LIMIT = 4u << 20;
// The limit of the file-size rlimit of a run: past it the run is killed
// (SIGXFSZ), so that a runaway cannot fill the disk.
constexpr rlim_t HARD_FILE_LIMIT = 64u << 20;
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

// Runs one input; failures name it.
void replay(const Target& t, const std::string& path) {
  SCOPED_TRACE(path);
  const std::string dir = testsupport::make_temp_dir("replay");
  const std::string side = testsupport::make_temp_dir("replay-side");
  const std::string answers = testsupport::read_file(path);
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
    signal(SIGXFSZ, SIG_DFL);
    // Where the kernel has no Landlock the run goes unconfined: the corpus
    // is reviewed, and the checks below still hold.
    fuzzing::confine_writes(dir);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(122);
  }
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + TIME_LIMIT;
  int st = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    FAIL() << "still running after " << TIME_LIMIT.count() << " s";
  }
  const std::string err = testsupport::read_file(side + "/stderr");
  ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st) << "\n" << err;
  const int status = WEXITSTATUS(st);
  EXPECT_TRUE(status == 0 || status == 2) << "status " << status << "\n" << err;
  for (const char* report : {"Sanitizer", "runtime error"}) {
    EXPECT_EQ(std::string::npos, err.find(report)) << err;
  }
  for (const std::string& folder : {dir, side}) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      EXPECT_LE(entry.file_size(), FILE_LIMIT) << entry.path();
    }
  }
}

class Replay : public ::testing::TestWithParam<Target> {};

TEST_P(Replay, EveryInputEndsInOrderWithBoundedFiles) {
  const auto inputs = inputs_of(GetParam());
  ASSERT_FALSE(inputs.empty()) << "no inputs";
  for (const std::string& path : inputs) replay(GetParam(), path);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Replay,
                         ::testing::Values(Target{"mcvee", "keyboard"}, Target{"mcvee", "file"},
                                           Target{"mcrect", "keyboard"}, Target{"mcrect", "file"},
                                           Target{"mcsqr", "keyboard"}, Target{"mcsqr", "file"},
                                           Target{"mccirc", "keyboard"}, Target{"mccirc", "file"}),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           return info.param.program + "_" + info.param.mode;
                         });

}  // namespace
