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

struct Case {
  std::string program, mode, path;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.program << " " << c.mode << " " << fs::path(c.path).filename().string();
}

std::vector<Case> corpus() {
  std::vector<Case> cases;
  const fs::path root = fs::path(MC_SOURCE_DIR) / "tests" / "fuzz" / "corpus";
  for (const char* program : {"mcvee", "mcrect", "mcsqr", "mccirc"}) {
    for (const char* mode : {"keyboard", "file"}) {
      const fs::path folder = root / program / mode;
      std::error_code ec;
      std::vector<std::string> files;
      for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file()) files.push_back(entry.path().string());
      }
      std::sort(files.begin(), files.end());
      for (const auto& f : files) cases.push_back({program, mode, f});
    }
  }
  return cases;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.program + "_" + info.param.mode + "_" +
                     fs::path(info.param.path).filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class Replay : public ::testing::TestWithParam<Case> {};

TEST(Corpus, HoldsEveryProgramAndMode) {
  const auto cases = corpus();
  for (const char* program : {"mcvee", "mcrect", "mcsqr", "mccirc"}) {
    for (const char* mode : {"keyboard", "file"}) {
      EXPECT_TRUE(
          std::any_of(cases.begin(), cases.end(),
                      [&](const Case& c) { return c.program == program && c.mode == mode; }))
          << program << " " << mode;
    }
  }
}

TEST_P(Replay, EndsInOrderWithBoundedFiles) {
  const Case& c = GetParam();
  const std::string dir = testsupport::make_temp_dir("replay");
  const std::string side = testsupport::make_temp_dir("replay-side");
  const std::string answers = testsupport::read_file(c.path);
  if (c.mode == "file") {
    testsupport::write_file(dir + "/p.par", answers);
    testsupport::write_file(side + "/stdin", "1\np.par\n");
  } else {
    testsupport::write_file(side + "/stdin", answers);
  }
  const std::string exe = testsupport::exe_path(c.program);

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
    FAIL() << c.path << ": still running after " << TIME_LIMIT.count() << " s";
  }
  const std::string err = testsupport::read_file(side + "/stderr");
  ASSERT_TRUE(WIFEXITED(st)) << c.path << ": ended by signal " << WTERMSIG(st) << "\n" << err;
  const int status = WEXITSTATUS(st);
  EXPECT_TRUE(status == 0 || status == 2) << c.path << ": status " << status << "\n" << err;
  for (const char* report : {"Sanitizer", "runtime error"}) {
    EXPECT_EQ(std::string::npos, err.find(report)) << c.path << "\n" << err;
  }
  for (const std::string& folder : {dir, side}) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      EXPECT_LE(entry.file_size(), FILE_LIMIT) << c.path << ": " << entry.path();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Replay, ::testing::ValuesIn(corpus()), case_name);

}  // namespace
