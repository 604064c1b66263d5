// The failure paths of the io layer: writes that fail (a full device, a
// file-size limit, a console pipe whose reader has gone), input lines that
// never end, reads that fail, user text in reports, and files that one
// stream would destroy under another.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "io/io.h"
#include "tests/support/child.h"
#include "tests/support/e2e.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

class IoFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    io::reset();
    io::set_console(&console_);
    dir_ = testsupport::make_temp_dir("io-fail");
  }
  void TearDown() override { io::reset(); }

  // The message of the io::Error that `f` throws, "" if it throws none.
  template <class F>
  static std::string error_of(F f) {
    try {
      f();
    } catch (const io::Error& e) {
      return e.what();
    }
    return "";
  }
  std::string params(const std::string& text) {
    const std::string path = dir_ + "/answers.par";
    write_file(path, text);
    io::open_input(io::PARAMETER_FILE, path);
    return path;
  }

  std::ostringstream console_;
  std::string dir_;
};

// Runs `body` as a program in a child process under a file-size limit,
// SIGXFSZ ignored as a careful shell would have it, its standard error
// into the file `errors`.
testsupport::Ended run_under_limit(rlim_t limit, const std::string& errors,
                                   const std::function<void()>& body) {
  return testsupport::in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 90;
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 2) < 0) return 91;
    return io::run_program(body);
  });
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A record of the listing fails at once on a full device; a plot file,
// written in blocks, fails when its block is written at the latest when it
// is closed. Either way the report gives the system's reason.
TEST_F(IoFailure, FullDeviceIsReportedWithItsReason) {
  io::open_output(io::LISTING_FILE, "/dev/full");
  EXPECT_EQ("cannot write file '/dev/full' (stream 66): No space left on device",
            error_of([] { io::write(io::LISTING_FILE, " Mutual coupling"); }));

  io::open_output(io::PLOT_FILE, "/dev/full");
  for (int i = 0; i < 10; ++i) io::write(io::PLOT_FILE, "PD;PA  1524,  1219;");
  EXPECT_EQ("cannot finish writing file '/dev/full' (stream 13): No space left on device",
            error_of([] { io::close(io::PLOT_FILE); }));
  EXPECT_FALSE(io::is_open(io::PLOT_FILE));
}

// On a failure every file is closed: what was written stays, and each file
// that cannot be written or closed gets one report of its own.
TEST_F(IoFailure, EveryFileIsClosedAndEachFailureReported) {
  std::ostringstream err;
  auto* old = std::cerr.rdbuf(err.rdbuf());
  const std::string listing = dir_ + "/run.out";
  const int status = io::run_program([&] {
    io::open_output(io::LISTING_FILE, listing);
    io::write(io::LISTING_FILE, " header");
    io::open_output(io::PLOT_FILE, "/dev/full");
    io::write(io::PLOT_FILE, "IN;");  // gathered: fails when closed
    io::open_output(20, "/dev/full");
    io::write(20, "x");  // goes through: fails at once
  });
  std::cerr.rdbuf(old);
  EXPECT_EQ(2, status);
  EXPECT_EQ(
      "error: cannot write file '/dev/full' (stream 20): No space left on device\r\n"
      "error: cannot finish writing file '/dev/full' (stream 13): No space left on device\r\n",
      err.str());
  EXPECT_EQ(" header\r\n", read_file(listing));
  EXPECT_FALSE(io::is_open(io::LISTING_FILE));
}

// An orderly stop whose files cannot all be finished is no success.
TEST_F(IoFailure, StopWithAFileThatCannotBeFinishedGivesStatus2) {
  std::ostringstream err;
  auto* old = std::cerr.rdbuf(err.rdbuf());
  const int status = io::run_program([] {
    io::open_output(io::PLOT_FILE, "/dev/full");
    io::write(io::PLOT_FILE, "IN;");
    io::stop();
  });
  std::cerr.rdbuf(old);
  EXPECT_EQ(2, status);
  EXPECT_EQ("Stop - Program terminated.\r\n", console_.str());
  EXPECT_TRUE(has(err.str(), "cannot finish writing file '/dev/full' (stream 13)")) << err.str();
}

// Under a file-size limit, with SIGXFSZ ignored as a careful shell would
// have it, a write past the limit fails with EFBIG. The listing keeps every
// record written before the failure, and no part of the one that failed.
TEST_F(IoFailure, FileSizeLimit) {
  constexpr rlim_t LIMIT = 1000;
  struct Case {
    int listing_records;  // 32 bytes each
    std::string report;
    std::size_t listing_size;
  } cases[] = {
      // 640 bytes of listing fit; the plot file's 3200 do not.
      {20, "cannot finish writing file '" + dir_ + "/page.plt' (stream 13): File too large", 640},
      // The 32nd record crosses the limit: its first 8 bytes are cut off
      // again, leaving 31 whole records.
      {40, "cannot write file '" + dir_ + "/run.out' (stream 66): File too large", 31 * 32},
  };
  for (const auto& c : cases) {
    const std::string listing = dir_ + "/run.out", plot = dir_ + "/page.plt",
                      errors = dir_ + "/errors";
    const testsupport::Ended e = run_under_limit(LIMIT, errors, [&] {
      io::open_output(io::LISTING_FILE, listing);
      for (int i = 0; i < c.listing_records; ++i) {
        io::write(io::LISTING_FILE, io::Record(" row").integer(i, 26));
      }
      io::open_output(io::PLOT_FILE, plot);
      for (int i = 0; i < 100; ++i) io::write(io::PLOT_FILE, io::Record("PD;PA").integer(i, 23));
      io::stop();
    });
    ASSERT_TRUE(e.exited) << "signal " << e.signal;
    EXPECT_EQ(2, e.status);
    EXPECT_EQ("error: " + c.report + "\r\n", read_file(errors));
    const std::string kept = read_file(listing);
    EXPECT_EQ(c.listing_size, kept.size());
    for (int i = 0; i < c.listing_records && 32u * (i + 1) <= kept.size(); ++i) {
      EXPECT_EQ(" row" + io::integer(i, 26) + "\r\n", kept.substr(32u * i, 32)) << i;
    }
  }
}

// A console pipe whose reader has gone: the write fails and is reported,
// the program is not killed by SIGPIPE, and the files are closed with what
// was written to them.
TEST_F(IoFailure, ClosedConsolePipe) {
  const std::string listing = dir_ + "/run.out", errors = dir_ + "/errors";
  const testsupport::Ended e = testsupport::in_child([&] {
    int console_pipe[2];
    if (pipe(console_pipe) != 0) return 90;
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 2) < 0 || dup2(console_pipe[1], 1) < 0) return 91;
    io::set_console(nullptr);
    signal(SIGPIPE, SIG_DFL);
    return io::run_program([&] {
      io::open_output(io::LISTING_FILE, listing);
      for (int i = 1; i <= 100; ++i) {
        const io::Record row = io::Record(" row").integer(i, 4);
        io::write(io::LISTING_FILE, row);
        io::write(io::CONSOLE, row);
        if (i == 3) close(console_pipe[0]);  // the reader goes
      }
      io::stop();
    });
  });
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(2, e.status);
  EXPECT_EQ("error: cannot write to the console (standard output): Broken pipe\r\n",
            read_file(errors));
  // Rows 1 to 4: the fourth went to the listing before the console failed.
  std::string want;
  for (int i = 1; i <= 4; ++i) want += " row" + io::integer(i, 4) + "\r\n";
  EXPECT_EQ(want, read_file(listing));
}

// A line longer than the limit is reported with its number, whatever the
// stream; a line at the limit is read. A file without line ends (/dev/zero)
// is reported at once instead of filling the memory.
TEST_F(IoFailure, LongLinesAreReported) {
  const std::string at_limit(io::MAX_LINE, 'a');
  params("1\n" + at_limit + "\r\n2\n" + std::string(io::MAX_LINE + 1, 'b') + "\n3\n");
  EXPECT_EQ(1, io::read_int(io::PARAMETER_FILE, "units code"));
  EXPECT_EQ(io::text(at_limit, 76), io::read_text(io::PARAMETER_FILE, 76, "X axis title"));
  EXPECT_EQ(2, io::read_int(io::PARAMETER_FILE, "pen number"));
  EXPECT_EQ("cannot read lower title from parameter file '" + dir_ +
                "/answers.par': line 4 is too long (more than 4096 characters)",
            error_of([] { io::read_text(io::PARAMETER_FILE, 76, "lower title"); }));

  io::open_input(io::PARAMETER_FILE, "/dev/zero");
  EXPECT_EQ(
      "cannot read resonant length from parameter file '/dev/zero': line 1 is too long "
      "(more than 4096 characters)",
      error_of([] { io::read_real(io::PARAMETER_FILE, "resonant length"); }));

  std::istringstream typed(std::string(3 * io::MAX_LINE, '7') + "\n");
  io::set_keyboard(&typed);
  EXPECT_TRUE(has(error_of([] { io::read_real(io::KEYBOARD, "frequency"); }),
                  "from the keyboard: line 1 is too long"));
  io::set_keyboard(nullptr);
}

// A read that fails is reported with its reason, not as the end of the file.
TEST_F(IoFailure, ReadThatFailsGivesItsReason) {
  io::open_input(io::PARAMETER_FILE, dir_);
  EXPECT_EQ("cannot read units code from parameter file '" + dir_ + "': Is a directory",
            error_of([] { io::read_int(io::PARAMETER_FILE, "units code"); }));
}

// Text from the user in a report: what is not printable is shown as \xHH, a
// long answer is cut, and the report holds no control byte at all.
TEST_F(IoFailure, ReportsShowUserTextPrintable) {
  struct Case {
    std::string line;
    std::string quoted;
  } cases[] = {
      {std::string("\0ab\x1b[2J\x07", 8), "\"\\x00ab\\x1B[2J\\x07\""},
      {"1\\2", "\"1\\\\2\""},
      {"\xc3\xa9t\xc3\xa9", "\"\\xC3\\xA9t\\xC3\\xA9\""},
      {std::string(3000, '9') + "x",
       "\"" + std::string(40, '9') + "...\" (3001 characters) is not a number"},
  };
  for (const auto& c : cases) {
    params(c.line + "\n");
    const std::string m = error_of([] { io::read_real(io::PARAMETER_FILE, "frequency"); });
    EXPECT_TRUE(has(m, c.quoted)) << m;
    EXPECT_LT(m.size(), 200u);
    for (const char ch : m) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << m;
  }
  const std::string m =
      error_of([&] { io::open_input(io::PARAMETER_FILE, dir_ + "/no\x1b[31m.par"); });
  EXPECT_TRUE(has(m, "no\\x1B[31m.par' for reading")) << m;
}

// A file that one stream writes is never read or written through another,
// whatever path names it; the file stays as it was.
TEST_F(IoFailure, FileOpenForWritingIsNotReadAsAnother) {
  const std::string current = dir_ + "/mcvee.cur", listing = dir_ + "/run.out";
  write_file(current, "0.5\n4\n");
  ASSERT_EQ(0, link(current.c_str(), (dir_ + "/linked.par").c_str()));
  io::open_direct(io::CURRENT_FILE, current, 76);
  io::open_output(io::LISTING_FILE, listing);
  struct Case {
    std::string name, holder;
  } cases[] = {
      {current, "current file '" + current + "'"},
      {dir_ + "/./mcvee.cur", "current file '" + current + "'"},
      {dir_ + "/linked.par", "current file '" + current + "'"},
      {listing, "listing file '" + listing + "'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ("cannot read file '" + c.name + "' (stream 50): it is open as the " + c.holder,
              error_of([&] { io::open_input(io::PARAMETER_FILE, c.name); }));
    EXPECT_FALSE(io::is_open(io::PARAMETER_FILE));
  }
  io::close(io::CURRENT_FILE);
  EXPECT_EQ("0.5\n4\n", read_file(current));
  // A file that is only read may be read on two streams.
  io::open_input(io::PARAMETER_FILE, current);
  io::open_input(51, current);
}

// The checks of a plot file name as it is given.
TEST_F(IoFailure, OutputNameChecks) {
  const std::string par = params("1\n");
  const std::string listing = dir_ + "/run.out", plot = dir_ + "/page.plt";
  io::open_output(io::LISTING_FILE, listing);
  io::open_output(io::PLOT_FILE, plot);
  struct Case {
    std::string name, problem;
  } cases[] = {
      {"", "no file name was given"},
      {dir_ + "/none/p.plt", "there is no folder '" + dir_ + "/none'"},
      {dir_, "'" + dir_ + "' is a folder"},
      {listing, "'" + listing + "' is open as the listing file '" + listing + "'"},
      {dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) + "/answers.par",
       "'" + dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) +
           "/answers.par' is open as the parameter file '" + par + "'"},
      {plot, ""},  // the page's own file, rewritten as a new page
      {dir_ + "/new.plt", ""},
      {"/dev/null", ""},  // a device is no file to destroy
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.problem, io::check_output_name(io::PLOT_FILE, c.name)) << c.name;
  }
}

// A record of the current file that crosses a file-size limit is not left
// in part: the file keeps its whole records, and the failure is reported.
TEST_F(IoFailure, DirectRecordCrossingTheLimitIsNotLeftInPart) {
  constexpr rlim_t LIMIT = 1000;  // 13 records of 76 bytes and 12 bytes of the 14th
  const std::string current = dir_ + "/mcvee.cur", errors = dir_ + "/errors";
  const testsupport::Ended e = run_under_limit(LIMIT, errors, [&] {
    io::open_direct(io::CURRENT_FILE, current, 76);
    std::array<std::byte, 76> record;
    record.fill(std::byte{7});
    for (int r = 1; r <= 20; ++r) io::write_direct(io::CURRENT_FILE, r, record);
  });
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(2, e.status);
  EXPECT_EQ("error: cannot write record 14 of file '" + current + "': File too large\r\n",
            read_file(errors));
  const std::string kept = read_file(current);
  EXPECT_EQ(13u * 76u, kept.size());
  EXPECT_EQ(kept.size(), static_cast<std::size_t>(std::count(kept.begin(), kept.end(), '\x07')));
}

}  // namespace
