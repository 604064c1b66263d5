// The progress line: drawn on a terminal only, after its delay, redrawn
// with the count done, cut to the terminal's width, and erased at the end.
#include "cli/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "cli/options.h"

namespace {

using namespace std::chrono_literals;

// A pseudo-terminal: the progress draws on `term`, the test reads `screen`.
struct Terminal {
  int screen = -1, term = -1;
  explicit Terminal(unsigned short cols = 80) {
    screen = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (screen < 0 || ::grantpt(screen) != 0 || ::unlockpt(screen) != 0) return;
    term = ::open(::ptsname(screen), O_RDWR | O_NOCTTY);
    winsize ws{};
    ws.ws_col = cols;
    ws.ws_row = 24;
    ::ioctl(screen, TIOCSWINSZ, &ws);
    ::fcntl(screen, F_SETFL, ::fcntl(screen, F_GETFL) | O_NONBLOCK);
  }
  ~Terminal() {
    if (term >= 0) ::close(term);
    if (screen >= 0) ::close(screen);
  }
  // What has reached the screen since the last call.
  std::string read() const {
    std::string got;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(screen, buf, sizeof buf);
      if (n <= 0) return got;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  // Reads until `part` has come (or five seconds have passed).
  std::string read_until(const std::string& part) const {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (got.find(part) == std::string::npos && std::chrono::steady_clock::now() < end) {
      got += read();
      std::this_thread::sleep_for(5ms);
    }
    return got;
  }
};

// The line a terminal shows after these bytes: a carriage return goes back
// to column 1, every other byte overwrites the column it lands on.
std::string shown(const std::string& bytes) {
  std::string line;
  std::size_t col = 0;
  for (char c : bytes) {
    if (c == '\r') {
      col = 0;
      continue;
    }
    if (col >= line.size()) line.resize(col + 1, ' ');
    line[col++] = c;
  }
  return line;
}

class ProgressLine : public ::testing::Test {
 protected:
  void SetUp() override {
    cli::Options o;
    o.program = "mcvee";
    cli::set_options(o);
  }
  void TearDown() override { cli::set_options({}); }
};

TEST_F(ProgressLine, CountsTheItemsDoneAndIsErasedAtTheEnd) {
  Terminal t;
  ASSERT_GE(t.term, 0) << "no pseudo-terminal";
  std::string bytes;
  {
    cli::Progress p("separation", 4, {0ms, 5ms, t.term});
    bytes += t.read_until("mcvee: separation 0 of 4 (0%)");
    for (int k = 0; k < 3; ++k) p.advance();
    bytes += t.read_until("mcvee: separation 3 of 4 (75%)");
    EXPECT_EQ("mcvee: separation 3 of 4 (75%)", shown(bytes));
  }
  bytes += t.read();
  EXPECT_NE(std::string::npos, bytes.find("mcvee: separation 0 of 4 (0%)")) << bytes;
  // Erased: blanks over the line, the cursor back at column 1.
  EXPECT_EQ(std::string(shown(bytes).size(), ' '), shown(bytes));
  EXPECT_EQ('\r', bytes.back());
  EXPECT_EQ(std::string::npos, bytes.find('\n'));
}

TEST_F(ProgressLine, UncountedWorkShowsTheTimeTaken) {
  Terminal t;
  ASSERT_GE(t.term, 0);
  std::string bytes;
  {
    cli::Progress p("self impedances", 0, {0ms, 5ms, t.term});
    bytes = t.read_until("mcvee: self impedances, 0 s");
  }
  EXPECT_NE(std::string::npos, bytes.find("mcvee: self impedances, 0 s")) << bytes;
}

// Nothing at all reaches a file, a pipe, a quiet run, or a terminal when
// the work ends before the delay.
TEST_F(ProgressLine, SilentOffTerminalsQuietOrWhenShort) {
  int pipe_fds[2];
  ASSERT_EQ(0, ::pipe(pipe_fds));
  ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  {
    cli::Progress p("separation", 4, {0ms, 1ms, pipe_fds[1]});
    std::this_thread::sleep_for(30ms);
  }
  char c;
  EXPECT_EQ(-1, ::read(pipe_fds[0], &c, 1));
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);

  Terminal t;
  ASSERT_GE(t.term, 0);
  const auto start = std::chrono::steady_clock::now();
  { cli::Progress p("separation", 4, {10s, 1ms, t.term}); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the end must not wait for the delay";

  cli::Options quiet = cli::options();
  quiet.quiet = true;
  cli::set_options(quiet);
  {
    cli::Progress p("separation", 4, {0ms, 1ms, t.term});
    std::this_thread::sleep_for(30ms);
  }
  EXPECT_EQ("", t.read());
}

// The line never wraps: on a narrow terminal it is cut one column short.
TEST_F(ProgressLine, CutToTheTerminalWidth) {
  Terminal t(20);
  ASSERT_GE(t.term, 0);
  std::string bytes;
  {
    cli::Progress p("separation", 1000, {0ms, 5ms, t.term});
    bytes = t.read_until("mcvee: separation ");
  }
  bytes += t.read();
  std::size_t longest = 0, run = 0;
  for (char c : bytes) {
    run = c == '\r' ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  EXPECT_EQ(19u, longest) << bytes;
}

}  // namespace
