// Helpers for end-to-end tests: run a real executable in a fresh folder with
// given standard input, read back what it wrote, and have hp2xx read a plot.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
  int status = -1;  // exit status of the program
  std::string out;  // everything written to standard output (the console)
  std::string err;  // everything written to standard error
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

inline bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

// The folders a test process made; they go when the process ends, unless
// MC_KEEP_TEST_FILES is set (to look at what a failing test wrote).
struct TempDirs {
  std::vector<std::string> dirs;
  ~TempDirs() {
    if (std::getenv("MC_KEEP_TEST_FILES")) return;
    for (const auto& d : dirs) {
      std::error_code ec;
      std::filesystem::remove_all(d, ec);
    }
  }
};

inline TempDirs& temp_dirs() {
  static TempDirs t;
  return t;
}

// A new empty folder under the system's temporary area.
inline std::string make_temp_dir(const std::string& tag) {
  auto base = std::filesystem::temp_directory_path() / "mc-tests";
  std::filesystem::create_directories(base);
  std::string templ = (base / (tag + "-XXXXXX")).string();
  if (mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder";
  }
  temp_dirs().dirs.push_back(templ);
  return templ;
}

// Path of a program of the suite in the build tree.
inline std::string exe_path(const std::string& name) {
  return std::string(MC_BINARY_DIR) + "/" + name + "/" + name;
}

inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Runs `exe` with the arguments `args` (each passed as it is) and the
// working directory `dir`, feeding `input` on standard input; `prefix` goes
// before the program on the shell's command line (an environment setting,
// or a command such as taskset that runs it).
inline RunResult run_args(const std::string& exe, const std::vector<std::string>& args,
                          const std::string& dir, const std::string& input,
                          const std::string& prefix = "") {
  std::string line = shell_quote(exe);
  for (const std::string& a : args) line.append(" ").append(shell_quote(a));
  write_file(dir + "/.stdin", input);
  std::string cmd =
      "cd " + shell_quote(dir) + " && " + prefix + " " + line + " < .stdin > .stdout 2> .stderr";
  int rc = std::system(cmd.c_str());
  RunResult r;
  r.status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
  r.out = read_file(dir + "/.stdout");
  r.err = read_file(dir + "/.stderr");
  return r;
}

// The same without arguments.
inline RunResult run(const std::string& exe, const std::string& dir, const std::string& input,
                     const std::string& prefix = "") {
  return run_args(exe, {}, dir, input, prefix);
}

// Console text as the program writes it, from lines written here with "\n":
// every record of the system ends in CR LF.
inline std::string crlf(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\n')
      r += "\r\n";
    else
      r += c;
  }
  return r;
}

// The records of text written with CR LF record ends; text after the last
// record end (a prompt waiting for its answer) is the last element.
inline std::vector<std::string> records(const std::string& s) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = s.find("\r\n", at);
    if (end == std::string::npos) {
      if (at < s.size()) out.push_back(s.substr(at));
      return out;
    }
    out.push_back(s.substr(at, end - at));
    at = end + 2;
  }
}

// Standard error without its warning lines: what is left are the reports.
inline std::string without_warnings(const std::string& err) {
  std::string kept;
  for (const std::string& line : records(err)) {
    if (line.rfind("warning: ", 0) != 0) kept += line + "\r\n";
  }
  return kept;
}

// How far (dB) the one warning on standard error that a sweep is sampled too
// coarsely puts the coupling from the converged value, for `points` points in
// `what` at a separation matching the pattern `separation`; a test failure,
// and NaN, when standard error holds anything else.
inline double sampling_warning_db(const std::string& err, int points, const std::string& what,
                                  const std::string& separation = "[0-9.]+") {
  const std::regex warned("warning: with " + std::to_string(points) + " " + what +
                          " the coupling at separation " + separation +
                          " lies ([0-9.]+) dB from the converged value of the model; more "
                          "points would do \\(odd counts converge faster\\)\r\n");
  std::smatch g;
  if (!std::regex_match(err, g, warned)) {
    ADD_FAILURE() << "not the one sampling warning:\n" << err;
    return std::numeric_limits<double>::quiet_NaN();
  }
  return std::stod(g[1].str());
}

inline bool hp2xx_available() { return std::system("command -v hp2xx > /dev/null 2>&1") == 0; }

// Has hp2xx read the plot file and convert it to a picture. Returns "" when
// it accepted the file, otherwise what went wrong. CI sets MC_REQUIRE_HP2XX,
// so a missing hp2xx fails there instead of being skipped.
#define EXPECT_HP2XX_ACCEPTS(plotfile)                                         \
  do {                                                                         \
    if (!::testsupport::hp2xx_available()) {                                   \
      if (std::getenv("MC_REQUIRE_HP2XX")) FAIL() << "hp2xx is not installed"; \
      GTEST_SKIP() << "hp2xx is not installed";                                \
    }                                                                          \
    EXPECT_EQ("", ::testsupport::hp2xx_errors(plotfile));                      \
  } while (0)

inline std::string hp2xx_errors(const std::string& plotfile) {
  std::string png = plotfile + ".png";
  std::string log = plotfile + ".hp2xx.log";
  std::string cmd = "hp2xx -q -m png -f " + shell_quote(png) + " " + shell_quote(plotfile) + " > " +
                    shell_quote(log) + " 2>&1";
  int rc = std::system(cmd.c_str());
  std::string text = read_file(log);
  if (rc != 0) return "hp2xx failed: " + text;
  if (!file_exists(png) || std::filesystem::file_size(png) == 0) {
    return "hp2xx wrote no picture: " + text;
  }
  return "";
}

}  // namespace testsupport
