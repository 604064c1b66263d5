// mcarray: the coupling matrix of an array of identical elements, its
// S-parameters and Touchstone files, from one TOML file.
//
//   mcarray FILE [--threads N] [--quiet]
//   mcarray --help | --version
#include <CLI/CLI.hpp>
#include <iostream>
#include <streambuf>

#include "cli/frame.h"
#include "cli/options.h"
#include "io/io.h"
#include "mcarray/job.h"
#include "mcarray/run.h"
#include "plot/state.h"

namespace {

// Takes every console byte of a quiet run and keeps none.
class Discard : public std::streambuf {
 protected:
  // not_eof gives back something other than the end-of-file value even when c is that value, so
  // the stream takes each byte as written and does not go into a failed state.
  int overflow(int c) override { return traits_type::not_eof(c); }
  // Reporting all n bytes as taken keeps the stream good; a smaller count would set its bad bit.
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

int main(int argc, char** argv) {
  cli::Options o;
  o.program = "mcarray";
  std::string file;
  CLI::App app(
      "The coupling matrix of an array of identical elements, its S-parameters and "
      "Touchstone files",
      "mcarray");
  app.set_version_flag("--version",
                       std::string("mcarray (mutual coupling suite) ") + cli::version());
  app.get_formatter()->column_width(16);
  app.add_option("FILE", file, "TOML file: the element, the layout, the reference, the outputs")
      ->required()
      ->type_name("");
  // transform, unlike check, lets the function rewrite the text before it is converted into
  // o.threads.
  app.add_option("--threads", o.threads, "Threads (0, the default: every CPU it may use)")
      ->type_name("N")
      ->transform(CLI::Validator(cli::check_threads, ""));
  app.add_flag("--quiet", o.quiet, "No console records: only the files and error reports");
  app.footer(
      "Keys carry their units (length_m, frequency_ghz, dx_wavelengths). A file\n"
      "with problems gets one line each on standard error, and nothing is\n"
      "written. See mcarray(1), docs/array.md and examples/*.toml.");
  app.failure_message([](const CLI::App* a, const CLI::Error& e) {
    return a->get_name() + ": " + e.what() + "\nRun '" + a->get_name() +
           " --help' for the usage.\n";
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version also arrive here as exceptions, with exit code 0. The library's various
    // codes for a bad command line all become 2, the status a bad job file gives.
    return app.exit(e, std::cout, std::cerr) == 0 ? 0 : 2;
  }
  cli::set_options(o);
  plot::start_program_state();
  Discard discard;
  std::ostream nowhere(&discard);
  if (o.quiet) io::set_console(&nowhere);

  mcarray::Job job;
  std::vector<std::string> problems;
  // Stays 2 when read_job refuses the file; run is called only after a good read, and its own
  // status then replaces this one.
  int status = 2;
  if (mcarray::read_job(file, job, problems)) status = mcarray::run(job, o.threads, problems);
  for (const std::string& p : problems) std::cerr << p << "\n";
  // nowhere and discard are locals of main, so the console must let go of them before they are
  // destroyed on return.
  if (o.quiet) io::set_console(nullptr);
  return status;
}
