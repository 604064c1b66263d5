// The frame of the programs: the threads of the command line reach the
// sweeps, --help, --version and bad command lines never start the program,
// and the SVG page in progress is finished whatever ends the run.
#include "cli/frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/csv.h"
#include "cli/options.h"
#include "io/io.h"
#include "plot/device.h"
#include "plot/state.h"

namespace {

// Drives cli::run in process with made-up command lines and checks the status it returns. The
// fixture's run builds the argument vector and hands over a lambda as the program's body, which
// records what it saw or draws, then leaves by io::stop() or an io::Error. Console, plot device
// and options are shared by the whole process, so each test sets the console first and resets all
// three afterwards.
constexpr cli::CsvColumn COLUMNS[] = {{"a", cli::CsvField::VALUE, 0},
                                      {"b", cli::CsvField::VALUE, 1}};

class Frame : public ::testing::Test {
 protected:
  void SetUp() override { io::set_console(&console_); }
  // The console set in SetUp belongs to this fixture, so it is reset while console_ still exists.
  void TearDown() override {
    io::reset();
    plot::reset_device_for_tests();
    cli::set_options({});
  }
  // Takes args by value because argv points into the strings themselves. The program name goes in
  // before any pointer is taken, as inserting later could move the strings. The closing null is
  // not counted: {"--threads", "1"} gives argc 3 and four entries in argv.
  int run(std::vector<std::string> args, const std::function<void(core::Scheduler&)>& main) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return cli::run(static_cast<int>(args.size()), argv.data(),
                    {"prog", "A program of the suite", {}, COLUMNS, main});
  }
  std::ostringstream console_;
};

TEST_F(Frame, SweepThreadsFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int threads;
  };
  const Case cases[] = {
      {{}, core::available_cpus()}, {{"--threads", "1"}, 1},
      {{"--threads=3"}, 3},         {{"--threads", "0"}, core::available_cpus()},
      {{"--threads", "2.0"}, 2},
  };
  for (const Case& c : cases) {
    // No case expects 0, so a body that never ran fails the comparison below.
    int seen = 0;
    EXPECT_EQ(0, run(c.args, [&](core::Scheduler& s) {
                seen = s.threads();
                io::stop();
              }));
    EXPECT_EQ(c.threads, seen);
  }
}

TEST_F(Frame, HelpVersionAndErrorsNeverStartTheProgram) {
  const std::pair<std::vector<std::string>, int> cases[] = {{{"--help"}, 0},
                                                            {{"--version"}, 0},
                                                            {{"--no-such-option"}, 2},
                                                            {{"--threads", "-1"}, 2},
                                                            {{"--threads", "abc"}, 2}};
  for (const auto& [args, status] : cases) {
    bool started = false;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(status, run(args, [&](core::Scheduler&) { started = true; }));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(started) << args[0];
  }
}

// An error or an orderly stop in the middle of a page still leaves an SVG
// document that ends as one.
TEST_F(Frame, SvgPageFinishedWhateverEndsTheRun) {
  const auto dir = std::filesystem::temp_directory_path() / "mc-tests";
  std::filesystem::create_directories(dir);
  for (bool error : {true, false}) {
    const std::string plot = (dir / (error ? "frame-error.plt" : "frame-stop.plt")).string();
    testing::internal::CaptureStderr();
    const int status = run({"--svg"}, [&](core::Scheduler&) {
      plot::PINITF(2, plot);
      plot::PPEN(2);
      // -1 moves with the pen up and 1 draws, so x from 1 to 2 becomes M1016 to L2032 in the path
      // expected below.
      plot::MOVEAP(-1, 1.0f, 1.0f);
      plot::MOVEAP(1, 2.0f, 1.0f);
      if (error) throw io::Error("a failure in the middle of the page");
      io::stop();
    });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error ? 2 : 0, status);
    std::ifstream in(plot + ".svg");
    std::stringstream svg;
    svg << in.rdbuf();
    const std::string s = svg.str();
    EXPECT_NE(std::string::npos, s.find("<path stroke=\"#ff0000\" d=\"M1016 7366L2032 7366\"/>"))
        << s;
    // Must come before substr: on a missing or empty file, size() - 7 would wrap round and substr
    // would throw.
    ASSERT_GE(s.size(), 7u);
    EXPECT_EQ("</svg>\n", s.substr(s.size() - 7));
    std::filesystem::remove(plot);
    std::filesystem::remove(plot + ".svg");
  }
}

}  // namespace
