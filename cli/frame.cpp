#include "cli/frame.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <streambuf>

#include "cli/csv.h"
#include "cli/options.h"
#include "io/io.h"
#include "plot/svg.h"

namespace cli {

namespace {

// Takes every console byte of a quiet run and keeps none.
class Discard : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// 0 or more: the command line is done with and the program ends with this
// status; -1: run the program.
int parse(int argc, char** argv, const Program& program, Options& o) {
  CLI::App app(program.summary, program.name);
  app.set_version_flag("--version", program.name + " (mutual coupling suite) " + version());
  app.get_formatter()->column_width(16);
  app.add_option("FILE", o.parameter_file,
                 "Parameter file: its answers, as if 1 and FILE were typed")
      ->type_name("");
  app.add_option("--csv", o.csv_file, "Every sweep, listed or not, as CSV (- for standard output)")
      ->type_name("FILE");
  app.add_flag("--svg", o.svg, "An SVG page beside every plot page, named NAME.svg");
  app.add_option("--threads", o.threads, "Sweep threads (0, the default: every CPU it may use)")
      ->type_name("N")
      ->transform(CLI::Validator(check_threads, ""));
  app.add_flag("--quiet", o.quiet, "No console records: only the files and error reports");
  app.footer(
      "Without FILE the program asks first: 0 answers from the keyboard, 1 from a\n"
      "parameter file. The listing, plot and current files are those of the dialogue.\n"
      "With --csv - the CSV goes to standard output, and the console (the prompts\n"
      "too) to standard error.\n"
      "See " +
      program.name + "(1) and the user guide.");
  app.failure_message([](const CLI::App* a, const CLI::Error& e) {
    return a->get_name() + ": " + e.what() + "\nRun '" + a->get_name() +
           " --help' for the usage.\n";
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (app.exit(e, std::cout, std::cerr) == 0) return 0;
    return 2;
  }
  return -1;
}

std::string absolute(const std::string& name) {
  std::error_code ec;
  const auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(name), ec);
  return ec ? name : p.string();
}

// True when the two names are one file: the same device and inode where
// both exist (a hard or a symbolic link too), otherwise the same path.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  return absolute(a) == absolute(b);
}

// True when `name` is the regular file that standard output writes.
bool is_standard_output(const std::string& name) {
  struct stat out {
  }, st{};
  return ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
         ::stat(name.c_str(), &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino;
}

// The CSV file must not be a file the run reads or writes otherwise. The
// files known from the command line are checked before anything is opened;
// the file itself is opened only once the run's input is open, and the io
// layer compares it with that too (a parameter file named at the keyboard).
void request_csv(const Options& o, const Program& program) {
  // Asked for afresh (or for none) in every run, so that no run opens the
  // file an earlier one asked for.
  csv_request("", {});
  if (o.csv_file.empty()) return;
  std::vector<std::string> others = program.fixed_files;
  if (!o.parameter_file.empty()) others.push_back(o.parameter_file);
  const bool to_standard_output = o.csv_file == STANDARD_OUTPUT;
  for (const std::string& other : others) {
    if (to_standard_output ? is_standard_output(other) : same_file(other, o.csv_file)) {
      throw io::Error("cannot write the CSV " +
                      (to_standard_output ? "to standard output" : "file '" + o.csv_file + "'") +
                      ": it is the file '" + other + "' of the run");
    }
  }
  csv_request(o.csv_file, program.csv_columns);
}

}  // namespace

const char* version() { return MC_VERSION; }

int run(int argc, char** argv, const Program& program) {
  Options o;
  o.program = program.name;
  if (const int status = parse(argc, argv, program, o); status >= 0) return status;
  set_options(o);
  Discard discard;
  std::ostream nowhere(&discard);
  if (o.quiet) io::set_console(&nowhere);
  // Standard output carries the CSV: the console records go, as they are,
  // to standard error, where a keyboard session still shows its prompts.
  if (o.csv_file == STANDARD_OUTPUT) io::console_on_standard_error(true);
  plot::svg_enable(o.svg);
  const int status = io::run_program([&] {
    try {
      request_csv(o, program);
      core::Scheduler threads(o.threads);
      // A stop signal ends a sweep between two of its rows, so that no row
      // is half written in any file.
      threads.set_cancel([] {
        io::check_stop_signal();
        return false;
      });
      program.main(threads);
    } catch (const io::OrderlyStop&) {
      plot::svg_end_page();
      throw;
    } catch (...) {
      // The failure is what is reported; the page is finished with what it
      // has, as far as it can be.
      try {
        plot::svg_end_page();
      } catch (...) {
      }
      throw;
    }
    plot::svg_end_page();
  });
  if (o.quiet) io::set_console(nullptr);
  io::console_on_standard_error(false);
  return status;
}

}  // namespace cli
