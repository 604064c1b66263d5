// The files a run writes never cost the user a file: an output that is
// another name of the parameter file is refused before anything is emptied,
// a second run in the folder of a running one stops without touching its
// files, and a write that fails (a file-size limit, a full disk) leaves
// every file ending on a whole row.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/live_run.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// An mcrect session: one radial line of 25 listed rows, its coupling
// plotted into `plot`, then the stop.
std::string rect_session(const std::string& plot, const std::string& frequency = "4.8") {
  return "2\n3.06\n4.0\n" + frequency +
         "\n0\n0\n5\n0.6,3.0,0.1\n2\ny\ny\ny\n0.5,3.0,0.5\n-70,-10,10\n" + plot +
         "\nX\nY\nn\nn\n5 1\n1\nn\nn\nn\n0\n0\n5\n0,0,0\n";
}

// An mcvee session from a parameter file: one radial line of three rows,
// its coupling plotted into `plot`.
std::string vee_session(const std::string& plot, const std::string& length = "0.5") {
  return length +
         "\n4\n0.01\n0\n0.2997925\n20\n10\nn\n90\n0.5 1.5 0.5\n2\ny\ny\ny\n0 2 0.5\n-30 0 10\n" +
         plot + "\nSeparation\nCoupling\nn\nn\n6 1\n1\nn\nn\nn\n-1\n";
}

testsupport::RunResult run(const std::string& program, const std::string& dir,
                           const std::vector<std::string>& args, const std::string& input) {
  return testsupport::run_args(testsupport::exe_path(program), args, dir, input);
}

// No output of a run is another name of its parameter file, however it is
// named: the parameter file typed at the keyboard and given as the CSV
// file, a hard or a symbolic link to it as the CSV file, and a hard link to
// it as a plot page, an SVG page, the listing or the current file. Each
// run is refused with a report naming both, and run.par keeps its bytes.
TEST(OutputIdentity, TheParameterFileKeepsItsBytes) {
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::string keyboard;
    std::string link;  // made to run.par before the run ("" none; "~" prefix: symbolic)
    std::string report;
  } cases[] = {
      {"typed at the keyboard, given as the CSV file",
       "mcrect",
       {"--csv", "run.par"},
       "1\nrun.par\n",
       "",
       "error: cannot write file 'run.par' (stream 67): it is open as the parameter file "
       "'run.par'\r\n"},
      {"a hard link as the CSV file",
       "mcvee",
       {"run.par", "--csv", "copy.csv"},
       "",
       "copy.csv",
       "error: cannot write the CSV file 'copy.csv': it is the file 'run.par' of the run\r\n"},
      {"a symbolic link as the CSV file",
       "mcvee",
       {"run.par", "--csv", "link.csv"},
       "",
       "~link.csv",
       "error: cannot write the CSV file 'link.csv': it is the file 'run.par' of the run\r\n"},
      {"a hard link as a plot page",
       "mcvee",
       {},
       "1\nrun.par\n",
       "page.plt",
       "error: invalid plot file name in parameter file 'run.par', line 17: 'page.plt' is open "
       "as the parameter file 'run.par'\r\n"},
      {"a hard link as an SVG page",
       "mcvee",
       {"--svg"},
       "1\nrun.par\n",
       "page.plt.svg",
       "error: cannot write file 'page.plt.svg' (stream 14): it is open as the parameter file "
       "'run.par'\r\n"},
      {"a hard link as the listing",
       "mcrect",
       {},
       "1\nrun.par\n",
       "mcrect.out",
       "error: cannot write file 'mcrect.out' (stream 66): it is open as the parameter file "
       "'run.par'\r\n"},
      {"a hard link as the current file",
       "mcvee",
       {},
       "1\nrun.par\n",
       "mcvee.cur",
       "error: cannot read file 'run.par' (stream 50): it is open as the current file "
       "'mcvee.cur'\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = testsupport::make_temp_dir("identity");
    const std::string par =
        c.program == "mcrect" ? rect_session("page.plt") : vee_session("page.plt");
    write_file(dir + "/run.par", par);
    if (!c.link.empty()) {
      namespace fs = std::filesystem;
      if (c.link[0] == '~') {
        fs::create_symlink("run.par", dir + "/" + c.link.substr(1));
      } else {
        fs::create_hard_link(dir + "/run.par", dir + "/" + c.link);
      }
    }
    const auto r = run(c.program, dir, c.args, c.keyboard);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(c.report, testsupport::without_warnings(r.err));
    EXPECT_EQ(par, read_file(dir + "/run.par"));
  }
}

// The console sent to the file of the listing (mcvee run.par > mcvee.out)
// would have both written over each other: the listing is refused, and the
// console keeps what it showed.
TEST(OutputIdentity, TheConsoleFileIsNotTheListing) {
  const std::string dir = testsupport::make_temp_dir("identity-console");
  write_file(dir + "/run.par", vee_session("page.plt"));
  const std::string cmd = "cd " + testsupport::shell_quote(dir) + " && " +
                          testsupport::shell_quote(testsupport::exe_path("mcvee")) +
                          " run.par > mcvee.out 2> .stderr";
  const int rc = std::system(cmd.c_str());
  EXPECT_EQ(2, WIFEXITED(rc) ? WEXITSTATUS(rc) : -1);
  EXPECT_EQ(
      "error: cannot write file 'mcvee.out' (stream 66): it is open as the console (standard "
      "output)\r\n",
      testsupport::without_warnings(read_file(dir + "/.stderr")));
  EXPECT_EQ(0u,
            read_file(dir + "/mcvee.out").find(" Mutual coupling between identical Vee Dipoles"));
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// With --csv - standard output carries the CSV and standard error the
// console, each compared with the run's other files as any output is: the
// CSV appended to the parameter file (named on the command line, or typed
// at the keyboard), to the file the keyboard reads, or to the console's
// file, and the console sent to the listing's file, are each refused with
// a report naming both. The report is the last record on standard error,
// which holds the console too; every file named keeps its bytes.
TEST(OutputIdentity, TheCsvOnStandardOutputIsNoOtherFileOfTheRun) {
  const std::string par = rect_session("page.plt");
  struct Case {
    const char* what;
    std::string args;         // the program's arguments and the shell's redirections
    std::string errors;       // the file standard error goes to
    std::string report;       // the last record there
    std::string kept, bytes;  // a file that keeps its bytes ("" none)
  } cases[] = {
      {"appended to the parameter file of the command line", "run.par --csv - >> run.par",
       ".stderr",
       "error: cannot write the CSV to standard output: it is the file 'run.par' of the run\r\n",
       "run.par", par},
      {"appended to the parameter file typed at the keyboard", "--csv - < typed >> run.par",
       ".stderr",
       "error: cannot write the CSV output (standard output): it is open as the parameter file "
       "'run.par'\r\n",
       "run.par", par},
      {"appended to the file of the keyboard", "--csv - < keyboard >> keyboard", ".stderr",
       "error: cannot write the CSV output (standard output): it is open as the keyboard input "
       "(standard input)\r\n",
       "keyboard", "0\n" + par},
      {"the file of the console", "run.par --csv - > all.txt 2>&1", "all.txt",
       "error: cannot write the CSV output (standard output): it is open as the console "
       "(standard error)\r\n",
       "", ""},
      {"the console into the listing's file", "run.par --csv - > run.csv 2> mcrect.out",
       "mcrect.out",
       "error: cannot write file 'mcrect.out' (stream 66): it is open as the console (standard "
       "error)\r\n",
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = testsupport::make_temp_dir("identity-stdout");
    write_file(dir + "/run.par", par);
    write_file(dir + "/typed", "1\nrun.par\n");
    write_file(dir + "/keyboard", "0\n" + par);
    const std::string cmd = "cd " + testsupport::shell_quote(dir) + " && " +
                            testsupport::shell_quote(testsupport::exe_path("mcrect")) + " " +
                            c.args + (c.errors == ".stderr" ? " 2> .stderr" : "");
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(2, WIFEXITED(rc) ? WEXITSTATUS(rc) : -1);
    const std::string errors = read_file(dir + "/" + c.errors);
    EXPECT_TRUE(ends_with(errors, c.report)) << errors;
    EXPECT_FALSE(has(errors, "program,sweep,")) << "the CSV is mixed with the console";
    if (!c.kept.empty()) {
      EXPECT_EQ(c.bytes, read_file(dir + "/" + c.kept));
    }
  }
}

// Two runs in one folder: while the first waits at the keyboard in the
// middle of its session, its listing (and for mcvee its current file) open,
// a second run with a complete session stops at once with the report and
// status 2. The first then goes on to the files it writes alone; once it
// has ended its lock is gone and the folder takes a new run.
TEST(OutputLock, ASecondRunInTheFolderStopsAndTheFirstKeepsItsFiles) {
  struct Case {
    std::string program;
    std::string first_half, pause_at, second_half;  // the first run's keyboard
    std::string second;  // the second run's parameter file, of other numbers
    std::string report;
    std::vector<std::string> files;  // the first run's files, compared with a run alone
  } cases[] = {
      {"mcrect",
       "0\n2\n3.06\n4.0\n4.8\n",
       " Enter Phi ",
       "0\n0\n5\n0.6,3.0,0.1\n2\ny\nn\n0\n0\n5\n0,0,0\n",
       rect_session("p.plt", "5.2"),
       "error: another run is writing 'mcrect.out' in this folder\r\n",
       {"mcrect.out"}},
      {"mcvee",
       "0\n0.5\n4\n0.01\n0\n0.2997925\n20\n10\nn\n",
       " Enter Phi(<0 stop) ",
       "90\n0.5 1.5 0.5\n2\ny\nn\n-1\n",
       vee_session("p.plt", "0.4"),
       "error: another run is writing 'mcvee.cur' in this folder\r\n",
       {"mcvee.out", "mcvee.cur"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string alone = testsupport::make_temp_dir("lock-alone");
    ASSERT_EQ(0, run(c.program, alone, {}, c.first_half + c.second_half).status);

    const std::string dir = testsupport::make_temp_dir("lock");
    const std::string side = testsupport::make_temp_dir("lock-side");
    testsupport::LiveRun first(testsupport::exe_path(c.program), {}, dir, side);
    ASSERT_TRUE(first.started());
    first.type(c.first_half);
    ASSERT_TRUE(first.wait_for_console(c.pause_at)) << first.console();

    write_file(dir + "/second.par", c.second);
    const auto second = run(c.program, dir, {"second.par"}, "");
    EXPECT_EQ(2, second.status);
    EXPECT_EQ(c.report, testsupport::without_warnings(second.err));

    first.type(c.second_half);
    const testsupport::Ended ended = first.finish();
    ASSERT_TRUE(ended.exited) << "signal " << ended.signal;
    EXPECT_EQ(0, ended.status) << first.errors();
    for (const std::string& f : c.files) {
      EXPECT_EQ(read_file(alone + "/" + f), read_file(dir + "/" + f)) << f;
    }
    EXPECT_EQ(0, run(c.program, dir, {"second.par"}, "").status) << "the lock outlived the run";
  }
}

// The CSV on standard output is locked as a file of the run is: while a
// run with --csv - waits at the keyboard, a second run given that file as
// its CSV stops at once with the report and status 2, and the first then
// writes the CSV a run alone writes.
TEST(OutputLock, TheCsvOnStandardOutputIsLockedToo) {
  const std::string first_half = "0\n2\n3.06\n4.0\n4.8\n";
  const std::string second_half = "0\n0\n5\n0.6,3.0,0.1\n2\nn\nn\n0\n0\n5\n0,0,0\n";
  const std::string alone = testsupport::make_temp_dir("lock-alone");
  const auto reference = run("mcrect", alone, {"--csv", "-"}, first_half + second_half);
  ASSERT_EQ(0, reference.status) << reference.err;

  const std::string dir = testsupport::make_temp_dir("lock");
  const std::string side = testsupport::make_temp_dir("lock-side");
  testsupport::LiveRun first(testsupport::exe_path("mcrect"), {"--csv", "-"}, dir, side);
  ASSERT_TRUE(first.started());
  first.type(first_half);
  // The prompts are on standard error.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!has(first.errors(), " Enter Phi ")) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << first.errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string csv = side + "/.live-stdout";
  const std::string other = testsupport::make_temp_dir("lock-other");
  write_file(other + "/run.par", rect_session("p.plt", "5.2"));
  const auto second = run("mcrect", other, {"run.par", "--csv", csv}, "");
  EXPECT_EQ(2, second.status);
  EXPECT_EQ("error: another run is writing '" + csv + "'\r\n",
            testsupport::without_warnings(second.err));

  first.type(second_half);
  const testsupport::Ended ended = first.finish();
  ASSERT_TRUE(ended.exited) << "signal " << ended.signal;
  EXPECT_EQ(0, ended.status) << first.errors();
  EXPECT_EQ(reference.out, read_file(csv));
  EXPECT_EQ(0u, reference.out.rfind("program,sweep,", 0));
}

// The files of a run that stopped at a failed write: each is what the run
// without the failure wrote, up to a whole record (the last line end).
void expect_whole_prefix(const std::string& complete, const std::string& kept,
                         const std::string& line_end, const std::string& name) {
  SCOPED_TRACE(name);
  ASSERT_FALSE(kept.empty());
  EXPECT_LT(kept.size(), complete.size()) << "the file is complete";
  EXPECT_EQ(complete.substr(0, kept.size()), kept);
  ASSERT_GE(kept.size(), line_end.size());
  EXPECT_EQ(line_end, kept.substr(kept.size() - line_end.size()));
}

// Four listed sweeps of 241 rows: a listing of about 50 kB and a CSV file
// of about 95 kB.
std::string long_rect_session() {
  const std::string line = "0\n0\n3\n0.6,3.0,0.01\n2\ny\nn\n";
  return "2\n3.06\n4.0\n4.8\n" + line + line + line + line + "0\n0\n3\n0,0,0\n";
}

// A file-size limit, SIGXFSZ as a shell leaves it: the write that crosses
// the limit is reported, the run ends with status 2 (not by the signal),
// and every file ends on a whole row. Either file may be the one that
// fails: the CSV, which grows fastest, or with no CSV the listing (the
// console then going to /dev/null, which has no limit).
TEST(FailedWrites, AFileSizeLimitLeavesWholeRows) {
  constexpr rlim_t LIMIT = 40 * 1024;
  const std::string par = long_rect_session();
  const std::string alone = testsupport::make_temp_dir("limit-alone");
  write_file(alone + "/run.par", par);
  ASSERT_EQ(0, run("mcrect", alone, {"run.par", "--csv", "r.csv"}, "").status);
  const std::string listing = read_file(alone + "/mcrect.out"), csv = read_file(alone + "/r.csv");
  ASSERT_GT(csv.size(), LIMIT);
  ASSERT_GT(listing.size(), LIMIT);

  for (const bool with_csv : {true, false}) {
    SCOPED_TRACE(with_csv ? "CSV" : "listing");
    const std::string dir = testsupport::make_temp_dir("limit");
    const std::string side = testsupport::make_temp_dir("limit-side");
    write_file(dir + "/run.par", par);
    std::vector<std::string> args{"run.par"};
    if (with_csv) args.insert(args.end(), {"--csv", "r.csv"});
    testsupport::LiveRun r(testsupport::exe_path("mcrect"), args, dir, side, [with_csv] {
      if (!with_csv) dup2(open("/dev/null", O_WRONLY), 1);
      const rlimit lim{LIMIT, LIMIT};
      setrlimit(RLIMIT_FSIZE, &lim);
    });
    ASSERT_TRUE(r.started());
    const testsupport::Ended ended = r.finish();
    ASSERT_TRUE(ended.exited) << "signal " << ended.signal;
    EXPECT_EQ(2, ended.status);
    const std::string failed = with_csv ? "r.csv' (stream 67)" : "mcrect.out' (stream 66)";
    EXPECT_TRUE(has(r.errors(), "error: cannot write file '" + failed + ": File too large\r\n"))
        << r.errors();
    expect_whole_prefix(listing, read_file(dir + "/mcrect.out"), "\r\n", "listing");
    if (with_csv) expect_whole_prefix(csv, read_file(dir + "/r.csv"), "\n", "CSV");
  }
}

// With --csv -, a CSV pipe whose reader has gone is a failed write as any
// other: reported, naming standard output, with status 2, and not a silent
// end by SIGPIPE.
TEST(FailedWrites, ACsvPipeWithoutReaderIsReported) {
  const std::string dir = testsupport::make_temp_dir("csv-pipe");
  const std::string side = testsupport::make_temp_dir("csv-pipe-side");
  write_file(dir + "/run.par", rect_session("p.plt"));
  testsupport::LiveRun r(testsupport::exe_path("mcrect"), {"run.par", "--csv", "-"}, dir, side, [] {
    int csv[2];
    if (pipe(csv) != 0) _exit(121);
    close(csv[0]);
    dup2(csv[1], 1);
    signal(SIGPIPE, SIG_DFL);
  });
  ASSERT_TRUE(r.started());
  const testsupport::Ended ended = r.finish();
  ASSERT_TRUE(ended.exited) << "signal " << ended.signal;
  EXPECT_EQ(2, ended.status);
  // The last record on standard error, which holds the console too.
  const std::vector<std::string> errors = testsupport::records(r.errors());
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ("error: cannot write the CSV output (standard output): Broken pipe", errors.back());
}

// A disk that fills up (a tmpfs of 64 kB in a mount namespace of the
// test's own): the write that fails is reported, status 2, and every file
// ends on a whole row.
TEST(FailedWrites, AFullDiskLeavesWholeRows) {
  if (std::system("unshare --user --map-root-user --mount true > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mount namespace can be made here (it needs root, or user namespaces)";
  }
  const std::string par = long_rect_session();
  const std::string alone = testsupport::make_temp_dir("full-alone");
  write_file(alone + "/run.par", par);
  ASSERT_EQ(0, run("mcrect", alone, {"run.par", "--csv", "r.csv"}, "").status);

  const std::string mount_point = testsupport::make_temp_dir("full");
  const std::string side = testsupport::make_temp_dir("full-side");
  write_file(side + "/run.par", par);
  // In the namespace: mount, run in the small file system, keep what it
  // wrote in `side` (the mount goes with the namespace).
  const std::string script =
      "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 0; : > \"$3/mounted\"; cd \"$1\"; "
      "\"$2\" \"$3/run.par\" --csv r.csv > \"$3/.stdout\" 2> \"$3/.stderr\"; "
      "echo $? > \"$3/status\"; cp mcrect.out r.csv \"$3/\" || true";
  const std::string cmd = "unshare --user --map-root-user --mount sh -c " +
                          testsupport::shell_quote(script) + " sh " +
                          testsupport::shell_quote(mount_point) + " " +
                          testsupport::shell_quote(testsupport::exe_path("mcrect")) + " " +
                          testsupport::shell_quote(side);
  ASSERT_EQ(0, std::system(cmd.c_str()));
  if (!testsupport::file_exists(side + "/mounted")) {
    GTEST_SKIP() << "no tmpfs can be mounted here (it needs root, or user namespaces)";
  }
  EXPECT_EQ("2\n", read_file(side + "/status"));
  const std::string err = testsupport::without_warnings(read_file(side + "/.stderr"));
  EXPECT_TRUE(std::regex_match(err, std::regex("error: cannot write file '(r\\.csv|mcrect\\.out)' "
                                               "\\(stream 6[67]\\): No space left on device\r\n")))
      << err;
  expect_whole_prefix(read_file(alone + "/mcrect.out"), read_file(side + "/mcrect.out"), "\r\n",
                      "listing");
  expect_whole_prefix(read_file(alone + "/r.csv"), read_file(side + "/r.csv"), "\n", "CSV");
}

}  // namespace
