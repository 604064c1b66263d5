/*
 * Carries out one job from start to end: it builds the array, computes in memory what the files
 * will hold, and only then writes them. Each computing step catches the library's exceptions and
 * turns them into problem lines that name the table, or the line of the positions file, they come
 * from; run then returns 2 before any file is opened. Contents takes the matrices from
 * compute_matrices to compute_scattering and on to the writers, so those steps must keep this
 * order. A scan travels the same way in a ScanOutput, from compute_scan to write_scan_files.
 */
#include "mcarray/run.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

#include "cli/csv.h"
#include "cli/progress.h"
#include "io/io.h"
#include "mcarray/page.h"
#include "mcarray/scan_run.h"
#include "plot/svg.h"

namespace mcarray {

namespace {

constexpr int TOUCHSTONE_FILE = 68;

const char* const LAYOUT_ALLOWED =
    "a layout that the pair models hold: elements apart, parallel dipoles (in free space at one "
    "height), coplanar patches oriented alike";

// Only a VeeElement carries a list of frequencies; an empty list still counts as 1, so the trial
// in array_of runs at least once.
std::size_t frequencies(const mc::Element& e) {
  const auto* v = std::get_if<mc::VeeElement>(&e);
  return v ? std::max<std::size_t>(1, v->frequencies_ghz.size()) : 1;
}

}  // namespace

// The order must match the 15 cells that write_matrix_csv puts in each row; a column added here
// needs its cell there.
std::vector<std::string> matrix_csv_columns(bool impedance) {
  const std::string v = impedance ? "z_ohm" : "y_s";
  return {"frequency_ghz", "m",    "n",    "xm_m",           "ym_m",
          "zm_m",          "xn_m", "yn_m", "zn_m",           "re_" + v,
          "im_" + v,       "re_s", "im_s", "re_s_conjugate", "im_s_conjugate"};
}

namespace {

// The array of the job, or nothing after a refusal, reported at the table
// it comes from: the element at each of its frequencies, then the layout.
std::optional<mc::Array> array_of(const Job& job, std::vector<std::string>& problems) {
  try {
    // The pairs are built and dropped at once: only a throw from their constructor matters. Trying
    // the element alone first means that its fault is reported at [element], not blamed on the
    // layout by the second try block.
    for (std::size_t k = 0; k < frequencies(job.element); ++k) mc::Pair(job.element, k);
  } catch (const std::invalid_argument& e) {
    problems.push_back(problem(job.file, job.element_line, "[element]", e.what(),
                               "an element whose self term can be formed"));
    return std::nullopt;
  }
  try {
    return job.grid ? mc::Array(job.element, job.g)
                    : mc::Array(job.element, job.positions, job.orientations);
  } catch (const mc::LayoutError& e) {
    // A grid has no line for each element, so its error is reported at [layout]. With listed
    // positions e.n picks the line of the positions file that gave the offending element.
    if (job.grid) {
      problems.push_back(problem(job.file, job.layout_line, "[layout]", e.what(), LAYOUT_ALLOWED));
    } else {
      problems.push_back(problem(job.positions_file, job.position_lines.at(e.n), "positions",
                                 e.what(), LAYOUT_ALLOWED));
    }
  } catch (const std::invalid_argument& e) {
    problems.push_back(problem(job.file, job.layout_line, "[layout]", e.what(), LAYOUT_ALLOWED));
  }
  return std::nullopt;
}

// Everything the files hold, at each frequency: the matrix, S at the real
// and at the conjugate reference (for the CSV file), the Touchstone text.
struct Contents {
  // One matrix for each frequency, stored by rows: the entry of elements m and n, counted from 0,
  // is at m * N + n. A matrix stays empty when neither the Touchstone file nor the matrix CSV is
  // asked for.
  std::vector<std::vector<mc::complex>> M;
  // Filled only when the matrix CSV is asked for; the Touchstone text is formed from M instead.
  std::vector<std::vector<std::complex<double>>> S, Sc;
  std::string touchstone;
};

// The matrices; false after a problem, reported at its table.
bool compute_matrices(const Job& job, const mc::Array& a, int threads, Contents& out,
                      std::vector<std::string>& problems) {
  const std::size_t F = a.frequencies_ghz().size();
  try {
    // Formed ahead of the matrices so that a self term that cannot be used is reported at
    // [element]; an exception in the loop below is put down to [layout].
    for (std::size_t k = 0; k < F; ++k) a.self_terms(k, threads);
  } catch (const std::invalid_argument& e) {
    problems.push_back(problem(job.file, job.element_line, "[element]", e.what(),
                               "an element whose self term can be used"));
    return false;
  }
  try {
    // One count runs over all frequencies: the pieces of one matrix times F, with one step for
    // each call back from a.matrix.
    cli::Progress progress("mcarray: the matrix of " + plural(a.size(), "element", "elements"),
                           a.work_pieces() * static_cast<int>(F));
    for (std::size_t k = 0; k < F; ++k) {
      out.M[k] = a.matrix(k, threads, [&] { progress.advance(); });
    }
  } catch (const std::invalid_argument& e) {
    problems.push_back(problem(job.file, job.layout_line, "[layout]", e.what(), LAYOUT_ALLOWED));
    return false;
  }
  return true;
}

// S and the Touchstone text of the matrices; false after a problem.
bool compute_scattering(const Job& job, const mc::Array& a, int threads, Contents& out,
                        std::vector<std::string>& problems) {
  const std::size_t F = a.frequencies_ghz().size();
  try {
    cli::Progress progress("mcarray: S-parameters", 0);
    if (!job.matrix_csv.empty()) {
      mc::Reference real, conjugate;
      real.z0_ohm = job.z0_ohm;
      conjugate.conjugate = true;
      for (std::size_t k = 0; k < F; ++k) {
        out.S[k] = a.s(out.M[k], real, threads);
        out.Sc[k] = a.s(out.M[k], conjugate, threads);
      }
    }
    if (!job.touchstone.empty()) {
      out.touchstone = a.touchstone(job.parameter, job.z0_ohm, out.M,
                                    {"written by mcarray from " + job.file}, threads);
    }
  } catch (const std::exception& e) {
    // Whatever standard exception S or the Touchstone text raises ends as a problem line here,
    // while no output file is open yet.
    problems.push_back(problem(job.file, job.element_line, "[reference]", e.what(),
                               "a reference for which S exists"));
    return false;
  }
  return true;
}

// Each pair once (m <= n) a frequency: the positions, the entry, S.
void write_matrix_csv(const Job& job, const mc::Array& a, const Contents& c) {
  cli::csv_start(job.matrix_csv, matrix_csv_columns(a.impedance()));
  const std::vector<mc::Position>& p = a.positions();
  // Held as size_t so that m * NN + n and the count of pairs are not worked out in int.
  const auto NN = static_cast<std::size_t>(a.size());
  const std::size_t F = a.frequencies_ghz().size();
  for (std::size_t k = 0; k < F; ++k) {
    const std::string f = cell(a.frequencies_ghz()[k]);
    for (std::size_t m = 0; m < NN; ++m) {
      // Starting at m gives the diagonal and the upper triangle. Three elements make the rows 1-1,
      // 1-2, 1-3, 2-2, 2-3 and 3-3, which is the 3 * 4 / 2 = 6 a frequency that the console line
      // counts.
      for (std::size_t n = m; n < NN; ++n) {
        const mc::complex z = c.M[k][m * NN + n];
        const std::complex<double> s = c.S[k][m * NN + n], sc = c.Sc[k][m * NN + n];
        cli::csv_row({f, std::to_string(m + 1), std::to_string(n + 1), cell(p[m].x_m),
                      cell(p[m].y_m), cell(p[m].z_m), cell(p[n].x_m), cell(p[n].y_m),
                      cell(p[n].z_m), cli::csv_number(z.real()), cli::csv_number(z.imag()),
                      cell(s.real()), cell(s.imag()), cell(sc.real()), cell(sc.imag())});
      }
    }
  }
  io::close(cli::CSV_FILE);
  io::write(io::CONSOLE, " Matrix CSV: " + job.matrix_csv + " (" +
                             plural(F * NN * (NN + 1) / 2, "pair", "pairs") + ")");
}

// The files of the job, each with its line on the console.
int write_files(const Job& job, const mc::Array& a, const Contents& c, const ScanOutput& scan) {
  // The writing runs inside io::run_program, whose result becomes the exit status of the run. By
  // now every number is computed, apart from the drawing of the pictures.
  return io::run_program([&] {
    const std::string what = plural(a.size(), "element", "elements") + " (" +
                             mc::element_kind(a.element()) + "), " + a.layout_text() + ", " +
                             plural(a.frequencies_ghz().size(), "frequency", "frequencies");
    io::write(io::CONSOLE, " mcarray: " + what);
    if (!job.touchstone.empty()) {
      io::open_output(TOUCHSTONE_FILE, job.touchstone);
      io::put(TOUCHSTONE_FILE, c.touchstone);
      io::close(TOUCHSTONE_FILE);
      io::write(io::CONSOLE, std::string(" Touchstone file: ") + job.touchstone + " (" +
                                 job.parameter + ", R " + cell(job.z0_ohm) + " ohm)");
    }
    if (!job.matrix_csv.empty()) write_matrix_csv(job, a, c);
    if (!job.layout_plot.empty()) {
      draw_layout(job.layout_plot, a);
      io::write(io::CONSOLE,
                " Layout plot: " + job.layout_plot + " and " + plot::svg_name(job.layout_plot));
    }
    if (job.scan.on) write_scan_files(job, a, scan);
  });
}

}  // namespace

int run(const Job& job, int threads, std::vector<std::string>& problems) {
  const std::optional<mc::Array> array = array_of(job, problems);
  if (!array) return 2;
  const mc::Array& a = *array;
  // Everything the files hold, before any is opened.
  const std::size_t F = a.frequencies_ghz().size();
  Contents c;
  // Gives each frequency an entry, though an empty one, so that the scan can look up its own
  // frequency below even when no matrix was formed.
  c.M.resize(F);
  c.S.resize(F);
  c.Sc.resize(F);
  // The matrix where a file holds it; the scan forms what it needs.
  if (!job.touchstone.empty() || !job.matrix_csv.empty()) {
    // Must come before compute_scattering, which reads c.M.
    if (!compute_matrices(job, a, threads, c, problems)) return 2;
    if (!compute_scattering(job, a, threads, c, problems)) return 2;
  }
  ScanOutput scan;
  if (job.scan.on) {
    static const std::vector<mc::complex> none;
    // Both arms name existing objects, so the reference binds to one of them and no matrix is
    // copied. An empty M means that none was formed for the files.
    const std::vector<mc::complex>& M =
        c.M[job.scan.frequency].empty() ? none : c.M[job.scan.frequency];
    if (!compute_scan(job, a, M, threads, scan, problems)) return 2;
  }
  return write_files(job, a, c, scan);
}

}  // namespace mcarray
