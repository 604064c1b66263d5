// SIGINT, SIGTERM and SIGHUP end a run as a failure does: every record made
// so far is in its file, every page is closed so that it reads, a row is in
// all of its files or in none, and the status is 128 + the signal. A
// program waiting at the keyboard wakes for the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/live_run.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

struct Signal {
  int number;
  const char* name;
};
constexpr Signal SIGNALS[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

std::string report(const Signal& s) {
  return std::string("error: stopped by ") + s.name + "; every record written so far is kept\r\n";
}

// Typed at the keyboard: mcvee with a radial line of eleven rows whose
// coupling page is drawn; the program then waits for the next plot offer.
const std::string VEE_UP_TO_SECOND_PLOT =
    "0\n0.5\n4\n0.01\n0\n0.2997925\n20\n10\nn\n90\n0.5 1.5 0.1\n2\ny\ny\ny\n0 2 0.5\n-30 0 10\n"
    "p.plt\nSeparation\nCoupling\nn\nn\n6 1\n1\nn\n";

// A signal while the plot dialogue waits at the keyboard, with the page
// drawn and open: the run ends, and the HP-GL page and its SVG page hold
// what the same session without the signal left in them, to the last byte
// of a page that reads; the listing is whole too.
TEST(Signals, DuringThePlotDialogueThePagesAreClosed) {
  const std::string alone = testsupport::make_temp_dir("signal-alone");
  const auto reference = testsupport::run_args(testsupport::exe_path("mcvee"), {"--svg"}, alone,
                                               VEE_UP_TO_SECOND_PLOT + "n\nn\n-1\n");
  ASSERT_EQ(0, reference.status) << reference.err;
  for (const Signal& s : SIGNALS) {
    SCOPED_TRACE(s.name);
    const std::string dir = testsupport::make_temp_dir("signal");
    const std::string side = testsupport::make_temp_dir("signal-side");
    testsupport::LiveRun r(testsupport::exe_path("mcvee"), {"--svg"}, dir, side);
    ASSERT_TRUE(r.started());
    r.type(VEE_UP_TO_SECOND_PLOT);
    ASSERT_TRUE(r.wait_for_console(" Plot normalized resistance? ")) << r.console();
    r.send(s.number);
    // The keyboard stays open: the signal, not the end of input, must wake
    // the program.
    const testsupport::Ended ended = r.finish(std::chrono::seconds(30));
    ASSERT_TRUE(ended.exited) << "ended by signal " << ended.signal;
    EXPECT_EQ(128 + s.number, ended.status);
    EXPECT_EQ(report(s), testsupport::without_warnings(r.errors()));
    for (const char* file : {"p.plt", "p.plt.svg", "mcvee.out"}) {
      EXPECT_EQ(read_file(alone + "/" + file), read_file(dir + "/" + file)) << file;
    }
  }
}

// The rows of a listing (or of the console): records of 48 characters with
// an exponent, the headings have none.
std::vector<std::string> rows_of(const std::string& text) {
  std::vector<std::string> rows;
  for (const std::string& r : testsupport::records(text)) {
    if (r.size() == 48 && r.find('E') != std::string::npos) rows.push_back(r);
  }
  return rows;
}

// A signal in the middle of long sweeps from a parameter file: the run ends
// between two rows, so the listing, the console and the CSV file hold the
// same rows, each a row of the run without the signal, and each file ends
// on a whole one.
TEST(Signals, DuringASweepEveryFileHasTheSameWholeRows) {
  const std::string start = "2\n3.06\n4.0\n4.8\n", line = "0\n0\n101\n0.6,3.0,0.0024\n2\ny\nn\n",
                    stop = "0\n0\n3\n0,0,0\n";
  std::string par = start;
  for (int n = 0; n < 20; ++n) par += line;
  par += stop;
  // The signal comes in the first sweep: a session of that sweep alone
  // holds every row the run may keep.
  const std::string alone = testsupport::make_temp_dir("signal-alone");
  write_file(alone + "/run.par", start + line + stop);
  ASSERT_EQ(0, testsupport::run_args(testsupport::exe_path("mcrect"),
                                     {"run.par", "--csv", "r.csv", "--threads", "2"}, alone, "")
                   .status);
  const std::string listing = read_file(alone + "/mcrect.out"), csv = read_file(alone + "/r.csv");

  const Signal& s = SIGNALS[0];
  const std::string dir = testsupport::make_temp_dir("signal");
  const std::string side = testsupport::make_temp_dir("signal-side");
  write_file(dir + "/run.par", par);
  testsupport::LiveRun r(testsupport::exe_path("mcrect"),
                         {"run.par", "--csv", "r.csv", "--threads", "2"}, dir, side);
  ASSERT_TRUE(r.started());
  // Some way into the first sweep.
  ASSERT_TRUE(r.wait_for_console("    0.840")) << r.console();
  r.send(s.number);
  const testsupport::Ended ended = r.finish(std::chrono::seconds(30));
  ASSERT_TRUE(ended.exited) << "ended by signal " << ended.signal;
  EXPECT_EQ(128 + s.number, ended.status);
  EXPECT_EQ(report(s), testsupport::without_warnings(r.errors()));

  const std::string kept_listing = read_file(dir + "/mcrect.out");
  const std::string kept_csv = read_file(dir + "/r.csv");
  ASSERT_LT(kept_csv.size(), csv.size()) << "the run was not stopped";
  EXPECT_EQ(listing.substr(0, kept_listing.size()), kept_listing);
  EXPECT_EQ(csv.substr(0, kept_csv.size()), kept_csv);
  EXPECT_EQ('\n', kept_csv.back());
  EXPECT_EQ("\r\n", kept_listing.substr(kept_listing.size() - 2));
  const auto rows = rows_of(kept_listing);
  EXPECT_GT(rows.size(), 0u);
  EXPECT_EQ(rows, rows_of(r.console()));
  std::size_t csv_rows = 0;
  for (char c : kept_csv) csv_rows += c == '\n';
  EXPECT_EQ(rows.size(), csv_rows - 1) << "the CSV has a header line and a line a row";
}

// A signal while standard output waits for a reader that does not read (a
// pager, a stopped pipe) ends the run too, whether it carries the console
// or, with --csv -, the CSV: the program does not wait for the reader, the
// report is the last record on standard error, and the listing ends on a
// whole row.
TEST(Signals, DuringAStandardOutputWriteThatWaits) {
  std::string par = "2\n3.06\n4.0\n4.8\n";
  for (int n = 0; n < 8; ++n) par += "0\n0\n3\n0.6,3.0,0.0025\n2\ny\nn\n";
  par += "0\n0\n3\n0,0,0\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"run.par"}, {"run.par", "--csv", "-"}}) {
    SCOPED_TRACE(args.size() == 1 ? "the console" : "the CSV");
    const std::string dir = testsupport::make_temp_dir("signal");
    const std::string side = testsupport::make_temp_dir("signal-side");
    write_file(dir + "/run.par", par);
    int out[2];
    ASSERT_EQ(0, pipe(out));
    testsupport::LiveRun r(testsupport::exe_path("mcrect"), args, dir, side, [&] {
      dup2(out[1], 1);
      close(out[0]);
    });
    close(out[1]);
    ASSERT_TRUE(r.started());
    // The listing grows with the console and the CSV until the pipe is full.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::size_t size = 0;
    for (;;) {
      const std::size_t now = read_file(dir + "/mcrect.out").size();
      if (now > 0 && now == size) break;
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the listing kept growing";
      size = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    r.send(SIGINT);
    const testsupport::Ended ended = r.finish(std::chrono::seconds(30));
    close(out[0]);
    ASSERT_TRUE(ended.exited) << "ended by signal " << ended.signal;
    EXPECT_EQ(130, ended.status);
    const std::vector<std::string> errors = testsupport::records(r.errors());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(report(SIGNALS[0]), errors.back() + "\r\n");
    const std::string listing = read_file(dir + "/mcrect.out");
    EXPECT_EQ("\r\n", listing.substr(listing.size() - 2));
  }
}

}  // namespace
