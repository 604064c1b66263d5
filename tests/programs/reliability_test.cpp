// The real programs when things go wrong: a runaway axis, a full disk, a
// console pipe that closes, a parameter file that the run would overwrite,
// input without line ends, control bytes in answers, a folder that cannot be
// written, typos at the keyboard and a plot file name that is in use.
// Listings are compared with the listing of the same session run without
// the failure.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/e2e.h"
#include "tests/support/plot_records.h"

namespace {

using testsupport::crlf;
using testsupport::read_file;
using testsupport::write_file;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

testsupport::RunResult run_in(const std::string& program, const std::string& dir,
                              const std::string& input) {
  return testsupport::run(testsupport::exe_path(program), dir, input);
}

// The listing of a session run in a folder of its own, where nothing fails.
std::string reference_listing(const std::string& program, const std::string& input,
                              const std::string& par = "") {
  const std::string dir = testsupport::make_temp_dir("reference");
  if (!par.empty()) write_file(dir + "/run.par", par);
  const auto r = run_in(program, dir, input);
  EXPECT_EQ(0, r.status) << r.err;
  return read_file(dir + "/" + program + ".out");
}

// An mcvee session from a parameter file: one radial line of three
// separations, the coupling plotted into `plot` (an X axis of fine
// increments makes a page of many ticks).
std::string vee_session(const std::string& plot, const std::string& xaxis = "0 2 0.5") {
  return "0.5\n4\n0.01\n0\n0.2997925\n20\n10\nn\n"
         "90\n0.5 1.5 0.5\n2\ny\ny\n"
         "y\n" +
         xaxis + "\n-30 0 10\n" + plot +
         "\nSeparation\nCoupling\nn\nn\n6 1\n1\nn\n"
         "n\nn\n-1\n";
}

// An mcrect session from a parameter file: one radial line, listed, its
// coupling plotted with the X axis `xaxis` into t.plt.
std::string rect_session(const std::string& xaxis, const std::string& sweep = "0.6,3.0,0.1") {
  return "2\n3.06\n4.0\n4.8\n0\n0\n5\n" + sweep + "\n2\ny\ny\ny\n" + xaxis +
         "\n-70 -10 10\nt.plt\nX\nY\nn\nn\n5 1\n1\nn\nn\nn\n0\n0\n5\n0,0,0\n";
}

class Reliability : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::make_temp_dir("reliability"); }
  testsupport::RunResult run(const std::string& program, const std::string& par) {
    write_file(dir_ + "/run.par", par);
    return run_in(program, dir_, "1\nrun.par\n");
  }
  std::string file(const std::string& name) { return read_file(dir_ + "/" + name); }
  std::string dir_;
};

// X-axis major ticks of a plot page: a pen-up move on the axis and a pen-down
// move 0.2 inch above it, at the same x.
int x_axis_majors(const std::string& plot) {
  const auto moves = testsupport::moves_of(testsupport::records(plot));
  const int foot = testsupport::plotter(1.2f), top = testsupport::plotter(1.2f + 0.2f);
  int n = 0;
  for (std::size_t i = 0; i + 1 < moves.size(); ++i) {
    if (moves[i].pen == 'U' && moves[i + 1].pen == 'D' && moves[i].x == moves[i + 1].x &&
        moves[i].y == foot && moves[i + 1].y == top) {
      ++n;
    }
  }
  return n;
}

// An axis of millions of increments gets ticks on its first 100 and a
// console line, like its grid and labels, instead of a plot file of a
// gigabyte.
TEST_F(Reliability, RunawayAxisIsBounded) {
  for (const char* xaxis : {"0 3 1e-6", "-5000060 0 10"}) {
    const auto r = run("mcrect", rect_session(xaxis));
    ASSERT_EQ(0, r.status) << xaxis << ": " << r.err;
    EXPECT_TRUE(has(r.out, crlf(" Grid Error: more than 100 lines\n"
                                " Tick Error: more than 100 increments on the X axis\n")))
        << xaxis;
    const std::string plot = file("t.plt");
    EXPECT_LT(plot.size(), 200000u) << xaxis;
    EXPECT_EQ(101, x_axis_majors(plot)) << xaxis;
  }
}

// The plot file on a full device: the report names it and gives the
// reason, and the listing is complete.
TEST_F(Reliability, FullDeviceKeepsTheListing) {
  const auto r = run("mcvee", vee_session("/dev/full"));
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(
      "error: cannot finish writing file '/dev/full' (stream 13): No space left on device\r\n",
      testsupport::without_warnings(r.err));
  EXPECT_EQ(reference_listing("mcvee", "1\nrun.par\n", vee_session("ok.plt")), file("mcvee.out"));
}

// A file-size limit, with SIGXFSZ ignored: the plot file stops at its last
// whole record below the limit and is reported; the listing, written record
// by record, is complete.
TEST_F(Reliability, FileSizeLimitKeepsTheListing) {
  constexpr rlim_t LIMIT = 4096;
  const std::string ref_dir = testsupport::make_temp_dir("reference");
  write_file(ref_dir + "/run.par", vee_session("ok.plt", "0 2 0.05"));
  ASSERT_EQ(0, run_in("mcvee", ref_dir, "1\nrun.par\n").status);
  const std::string reference = read_file(ref_dir + "/mcvee.out");
  const std::string whole_plot = read_file(ref_dir + "/ok.plt");
  ASSERT_LT(reference.size(), LIMIT);
  ASSERT_GT(whole_plot.size(), LIMIT);
  write_file(dir_ + "/run.par", vee_session("big.plt", "0 2 0.05"));
  const std::string side = testsupport::make_temp_dir("reliability-side");
  testsupport::Ended ended;
  const auto r = testsupport::run_with(
      testsupport::exe_path("mcvee"), dir_, side, "1\nrun.par\n",
      [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{LIMIT, LIMIT};
        setrlimit(RLIMIT_FSIZE, &lim);
      },
      &ended);
  ASSERT_TRUE(ended.exited) << "signal " << ended.signal;
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(
      has(r.err, "error: cannot finish writing file 'big.plt' (stream 13): File too large\r\n"))
      << r.err;
  const std::string plot = file("big.plt");
  EXPECT_EQ(whole_plot.substr(0, plot.size()), plot);
  EXPECT_EQ(whole_plot.rfind("\r\n", LIMIT - 2) + 2, plot.size()) << "the last whole record";
  EXPECT_EQ(reference, file("mcvee.out"));
}

// A file system that fills up, where the test may mount one (a tmpfs of
// three pages in a mount namespace of its own): the current table and the
// listing fit, the plot file does not.
TEST_F(Reliability, FullFileSystemKeepsTheListing) {
  if (std::system("unshare --user --map-root-user --mount true > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mount namespace can be made here";
  }
  const std::string side = testsupport::make_temp_dir("reliability-side");
  write_file(side + "/run.par", vee_session("full.plt", "0 2 0.05"));
  // The name from the folder the program runs in fits the 40 columns.
  write_file(side + "/.stdin",
             "1\n../" + std::filesystem::path(side).filename().string() + "/run.par\n");
  const std::string script =
      "mount -t tmpfs -o size=12k tmpfs \"$1\" || exit 0; : > \"$3/mounted\"; cd \"$1\"; \"$2\" "
      "< \"$3/.stdin\" > \"$3/.stdout\" 2> \"$3/.stderr\"; echo $? > \"$3/status\"; cp mcvee.out "
      "\"$3/\" || true";
  const std::string cmd = "unshare --user --map-root-user --mount sh -c " +
                          testsupport::shell_quote(script) + " sh " +
                          testsupport::shell_quote(dir_) + " " +
                          testsupport::shell_quote(testsupport::exe_path("mcvee")) + " " +
                          testsupport::shell_quote(side);
  ASSERT_EQ(0, std::system(cmd.c_str()));
  if (!testsupport::file_exists(side + "/mounted")) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ("2\n", read_file(side + "/status"));
  EXPECT_TRUE(
      has(read_file(side + "/.stderr"), "'full.plt' (stream 13): No space left on device\r\n"))
      << read_file(side + "/.stderr");
  EXPECT_EQ(reference_listing("mcvee", "1\nrun.par\n", vee_session("ok.plt", "0 2 0.05")),
            read_file(side + "/mcvee.out"));
}

// `mcrect ... | head`: the console pipe closes while a long sweep is listed.
// The program reports it and ends with status 2, not by SIGPIPE, and the
// listing holds every row the console showed, whole.
TEST_F(Reliability, ClosedConsolePipeKeepsTheRows) {
  // Two radial lines of 961 listed rows each: more than a pipe holds, so the
  // program must wait for its reader whatever the pipe's size.
  const std::string line = "0\n0\n3\n0.6,3.0,0.0025\n2\ny\nn\n";
  const std::string par = "2\n3.06\n4.0\n4.8\n" + line + line + "0\n0\n3\n0,0,0\n";
  const std::string reference = reference_listing("mcrect", "1\nrun.par\n", par);
  write_file(dir_ + "/run.par", par);
  write_file(dir_ + "/.stdin", "1\nrun.par\n");
  int console[2];
  ASSERT_EQ(0, pipe(console));
  fcntl(console[0], F_SETPIPE_SZ, 4096);  // the program must wait for its reader
  const std::string exe = testsupport::exe_path("mcrect");
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open((dir_ + "/.stdin").c_str(), O_RDONLY);
    const int err = open((dir_ + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(console[1], 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir_.c_str()) != 0) {
      _exit(120);
    }
    close(console[0]);
    signal(SIGPIPE, SIG_DFL);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(122);
  }
  close(console[1]);
  // Read the console until 20 rows of the sweep have shown, then go.
  const std::size_t rows_start = reference.find("   Radius   Coupling dB");
  ASSERT_NE(std::string::npos, rows_start);
  std::string seen;
  std::vector<std::string> rows;
  char buf[512];
  while (rows.size() < 20) {
    const ssize_t n = read(console[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
    rows.clear();
    const auto lines = testsupport::records(seen);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i].size() == 48 && has(reference.substr(rows_start), lines[i] + "\r\n")) {
        rows.push_back(lines[i]);
      }
    }
  }
  close(console[0]);
  const testsupport::Ended ended = testsupport::wait_for(pid);
  ASSERT_GE(rows.size(), 20u);
  ASSERT_TRUE(ended.exited) << "signal " << ended.signal;
  EXPECT_EQ(2, ended.status);
  EXPECT_EQ("error: cannot write to the console (standard output): Broken pipe\r\n",
            file(".stderr"));
  const std::string listing = file("mcrect.out");
  EXPECT_EQ(reference.substr(0, listing.size()), listing);
  EXPECT_EQ("\r\n", listing.substr(listing.size() - 2));
  for (const std::string& row : rows) EXPECT_TRUE(has(listing, row + "\r\n")) << row;
}

// A parameter file named like a file the program writes is refused, both
// ways round: mcvee opens its current file before the parameter file, and
// its listing after it. The user's file is left as it was.
TEST_F(Reliability, ParameterFileIsNeverOverwritten) {
  struct Case {
    const char* name;
    std::string report;
  } cases[] = {
      {"mcvee.cur",
       "error: cannot read file 'mcvee.cur' (stream 50): it is open as the current file "
       "'mcvee.cur'\r\n"},
      {"mcvee.out",
       "error: cannot write file 'mcvee.out' (stream 66): it is open as the parameter file "
       "'mcvee.out'\r\n"},
  };
  for (const auto& c : cases) {
    const std::string dir = testsupport::make_temp_dir("reliability-par");
    const std::string par = vee_session("p.plt");
    write_file(dir + "/" + c.name, par);
    const auto r = run_in("mcvee", dir, std::string("1\n") + c.name + "\n");
    EXPECT_EQ(2, r.status) << c.name;
    EXPECT_EQ(c.report, testsupport::without_warnings(r.err));
    EXPECT_EQ(par, read_file(dir + "/" + c.name));
  }
}

// Input without line ends, or a line far longer than any answer, is
// reported with its line number; memory stays bounded.
TEST_F(Reliability, EndlessLinesAreReported) {
  const auto zero = run_in("mcrect", dir_, "1\n/dev/zero\n");
  EXPECT_EQ(2, zero.status);
  EXPECT_EQ(
      "error: cannot read units code from parameter file '/dev/zero': line 1 is too long "
      "(more than 4096 characters)\r\n",
      zero.err);

  const auto long_line = run("mcvee", "0.5\n4\n" + std::string(100000, ' ') + "0.01\n");
  EXPECT_EQ(2, long_line.status);
  EXPECT_EQ(
      "error: cannot read element diameter from parameter file 'run.par': line 3 is too long "
      "(more than 4096 characters)\r\n",
      long_line.err);

  const auto typed = run_in("mcvee", dir_, "0\n0.5\n" + std::string(10000, '4') + "\n");
  EXPECT_EQ(2, typed.status);
  EXPECT_TRUE(has(typed.err, "units code from the keyboard: line 3 is too long")) << typed.err;
}

// Control bytes and long answers in a report are shown escaped and cut:
// the report is one short line of printable text.
TEST_F(Reliability, ReportsQuoteAnswersPrintable) {
  const char answer[] = "\0\x1b[2J\x1b]0;x\x07half\n";
  const auto r = run("mcvee", std::string(answer, sizeof answer - 1));
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(
      "error: cannot read resonant length from parameter file 'run.par', line 1: "
      "\"\\x00\\x1B[2J\\x1B]0;x\\x07half\" is not a number\r\n",
      testsupport::without_warnings(r.err));

  const auto wide = run("mcrect", "2\n" + std::string(4000, '3') + "cm\n");
  EXPECT_EQ(2, wide.status);
  EXPECT_EQ("error: cannot read patch effective length from parameter file 'run.par', line 2: \"" +
                std::string(40, '3') + "...\" (4002 characters) is not a number\r\n",
            wide.err);
}

// In a folder the user cannot write to, the report gives the reason the
// current file could not be opened.
TEST_F(Reliability, UnwritableFolderIsReportedAsSuch) {
  const std::string side = testsupport::make_temp_dir("reliability-side");
  ASSERT_EQ(0, chmod(dir_.c_str(), 0555));
  const bool root = geteuid() == 0;
  // Root writes anywhere; the program runs as nobody instead.
  const auto as_nobody = [] {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(123);
  };
  if (root) {
    const std::string exe = testsupport::exe_path("mcvee");
    const testsupport::Ended probe = testsupport::in_child([&] {
      as_nobody();
      return access(exe.c_str(), X_OK) == 0 ? 0 : 1;
    });
    if (probe.status != 0) GTEST_SKIP() << "nobody cannot run " << exe;
    ASSERT_EQ(0, chmod(side.c_str(), 0777));
  }
  const auto r = testsupport::run_with(testsupport::exe_path("mcvee"), dir_, side, "0\n", [&] {
    if (root) as_nobody();
  });
  chmod(dir_.c_str(), 0755);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("error: cannot open file 'mcvee.cur' (stream 19): Permission denied\r\n",
            testsupport::without_warnings(r.err));
}

// At the keyboard a typo is asked again, at the first question, in the
// parameters and in the plot dialogue after a whole sweep; the session goes
// on to its end and writes what the same session without typos writes.
TEST_F(Reliability, TyposAtTheKeyboardAreAskedAgain) {
  const std::string sweep =
      "90\n0.5 1.5 0.5\n2\ny\ny\ny\n%X0 2 0.5\n-30 0 10\nk.plt\nSeparation\nCoupling\nn\nn\n"
      "6 1\n1\nn\nn\nn\n-1\n";
  auto session = [&](bool typos) {
    std::string s = std::string(typos ? "x\n" : "") + "0\n" + (typos ? "half\n" : "") +
                    "0.5\n4\n0.01\n0\n" + (typos ? "3GHz\n" : "") + "0.2997925\n20\n10\nn\n" +
                    sweep;
    s.replace(s.find("%X"), 2, typos ? "O 3 0.5\n" : "");
    return s;
  };
  const auto r = run_in("mcvee", dir_, session(true));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", testsupport::without_warnings(r.err));
  for (const char* asked : {
           " Enter input: 0 keyboard, 1 file  Invalid input choice: \"x\" is not a whole number\n"
           " Enter input: 0 keyboard, 1 file  Enter Resonant length ",
           " Enter Resonant length  Invalid resonant length: \"half\" is not a number\n"
           " Enter Resonant length  Enter units",
           " Enter frequency (GHz)  Invalid frequency: \"3GHz\" is not a number\n"
           " Enter frequency (GHz)  Enter points",
           " Enter X axis: start,stop,label increment  Invalid X axis: \"O\" is not a number\n"
           " Enter X axis: start,stop,label increment  Y axis limits:",
       }) {
    EXPECT_TRUE(has(r.out, crlf(asked))) << asked;
  }
  EXPECT_EQ(reference_listing("mcvee", session(false)), file("mcvee.out"));
  EXPECT_EQ(0u, file("k.plt").find("IN;\r\n"));
}

// A plot file name that is in use is asked again at the keyboard when it is
// given; the session goes on.
TEST_F(Reliability, PlotFileNameInUseIsAskedAgainAtTheKeyboard) {
  const auto r =
      run_in("mcvee", dir_,
             "0\n0.5\n4\n0.01\n0\n0.2997925\n20\n10\nn\n90\n0.5 1.5 0.5\n2\ny\ny\ny\n0 2 0.5\n"
             "-30 0 10\nmcvee.out\n\nnew/p.plt\np.plt\nSeparation\nCoupling\nn\nn\n6 1\n1\nn\n"
             "n\nn\n-1\n");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(
      has(r.out, crlf(" Enter Plot File Name  Invalid plot file name: 'mcvee.out' is open as the "
                      "listing file 'mcvee.out'\n"
                      " Enter Plot File Name  Invalid plot file name: no file name was given\n"
                      " Enter Plot File Name  Invalid plot file name: there is no folder 'new'\n"
                      " Enter Plot File Name  Enter X axis title\n")))
      << r.out;
  EXPECT_EQ(0u, file("p.plt").find("IN;\r\n"));
  EXPECT_EQ(0u, file("mcvee.out").find(" Mutual coupling between identical Vee dipoles\r\n"));
}

}  // namespace
