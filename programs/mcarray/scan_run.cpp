/*
 * Runs the scan a job asks for, then writes the files it names: a CSV table, a plot page and an
 * aperture picture. compute_scan turns the job's settings into a request and fills a ScanOutput,
 * whose `swept` and `aperture` tell the writers how to index the result's directions.
 * write_scan_files reads that ScanOutput, so it must follow a compute_scan that returned true.
 */
#include "mcarray/scan_run.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "cli/csv.h"
#include "cli/progress.h"
#include "io/io.h"
#include "mcarray/page.h"
#include "mcarray/run.h"
#include "plot/svg.h"

namespace mcarray {

namespace {

const char* drive_name(mc::Drive d) { return d == mc::Drive::IMPOSED ? "imposed" : "generators"; }

// One row for each element and direction of the sweep.
void write_scan_csv(const Job& job, const mc::Array& a, const ScanOutput& s) {
  const mc::ScanResult& r = s.r;
  cli::csv_start(job.scan_csv, scan_csv_columns(r.impedance));
  const std::vector<mc::Position>& p = a.positions();
  const std::string f = cell(r.frequency_ghz), drive = drive_name(r.drive);
  // Stops at `swept`, so an aperture direction added after the sweep gets no rows.
  for (int d = 0; d < s.swept; ++d) {
    const std::string theta = cell(r.direction[d].theta_deg), phi = cell(r.direction[d].phi_deg);
    const std::string efficiency = cell(r.efficiency[d]);
    for (int m = 0; m < r.elements; ++m) {
      const std::complex<double> g = r.gamma[r.at(d, m)], z = r.active[r.at(d, m)];
      // The cells must keep the order of scan_csv_columns; elements are numbered from 1 here, from
      // 0 in the arrays.
      cli::csv_row({f, drive, theta, phi, std::to_string(m + 1), cell(p[m].x_m), cell(p[m].y_m),
                    cell(p[m].z_m), cell(r.weights[m]), cell(g.real()), cell(g.imag()),
                    cell(std::abs(g)), cell(r.gamma_db(d, m)), cell(r.vswr(d, m)), cell(z.real()),
                    cell(z.imag()), efficiency});
    }
  }
  io::close(cli::CSV_FILE);
  io::write(io::CONSOLE, " Scan CSV: " + job.scan_csv + " (" +
                             plural(static_cast<std::size_t>(s.swept) * r.elements, "row", "rows") +
                             ")");
}

std::string aperture_title(const Job& job, const ScanOutput& s) {
  // Needs `aperture` set by compute_scan: its initial -1 is no index.
  const mc::Direction& d = s.r.direction[s.aperture];
  return "abs Gamma at theta " + cell(d.theta_deg) + ", phi " + cell(d.phi_deg) + " deg, " +
         drive_text(s.r) +
         (job.scan.reference.conjugate ? ", conjugate reference"
                                       : ", " + cell(job.scan.reference.z0_ohm) + " ohm");
}

}  // namespace

// The imposed quantity follows the matrix: currents with impedances, voltages with admittances.
std::string drive_text(const mc::ScanResult& r) {
  if (r.drive == mc::Drive::GENERATORS) return "generators";
  return r.impedance ? "imposed currents" : "imposed voltages";
}

std::vector<std::string> scan_csv_columns(bool impedance) {
  const std::string v = impedance ? "z_ohm" : "y_s";
  return {
      "frequency_ghz", "drive",   "theta_deg",          "phi_deg",  "element",   "x_m",      "y_m",
      "z_m",           "weight",  "re_gamma",           "im_gamma", "abs_gamma", "gamma_db", "vswr",
      "re_" + v,       "im_" + v, "mismatch_efficiency"};
}

bool compute_scan(const Job& job, const mc::Array& a, const std::vector<mc::complex>& matrix,
                  int threads, ScanOutput& out, std::vector<std::string>& problems) {
  const ScanJob& sj = job.scan;
  mc::ScanRequest r;
  // Theta must vary fastest, since draw_scan finds a direction as phi index times theta count plus
  // theta index: with 3 thetas, phi 1 and theta 2 give 1 * 3 + 2 = 5.
  r.directions = mc::direction_grid(sj.theta_deg, sj.phi_deg);
  out.swept = static_cast<int>(r.directions.size());
  if (sj.aperture_given) {
    // The match is exact, and the search runs only while `aperture` is negative, so `out` must
    // come in fresh.
    for (int d = 0; d < out.swept && out.aperture < 0; ++d) {
      if (r.directions[d].theta_deg == sj.aperture.theta_deg &&
          r.directions[d].phi_deg == sj.aperture.phi_deg)
        out.aperture = d;
    }
    // Appending keeps the sweep's indices as they are: 3 thetas at 2 phis give `swept` 6, and the
    // extra direction gets index 6.
    if (out.aperture < 0) {
      out.aperture = out.swept;
      r.directions.push_back(sj.aperture);
    }
  }
  r.taper = sj.taper;
  r.weights = sj.weights;
  r.drive = sj.drive;
  r.reference = sj.reference;
  r.frequency = sj.frequency;
  try {
    cli::Progress progress("mcarray: the scan of " + plural(a.size(), "element", "elements"), 0);
    out.r = mc::scan(a, r, matrix, threads);
  } catch (const std::exception& e) {
    // The exception becomes a problem at the line of [scan]; `swept` and `aperture` are already
    // set by then, but `out.r` holds no result.
    problems.push_back(
        problem(job.file, sj.line, "[scan]", e.what(), "a scan that the array allows"));
    return false;
  }
  return true;
}

void write_scan_files(const Job& job, const mc::Array& a, const ScanOutput& s) {
  if (a.polarized()) {
    io::write(io::CONSOLE,
              " Scan: at the feeds of the polarization networks, through Y' of the feeds");
  }
  if (!job.scan_csv.empty()) write_scan_csv(job, a, s);
  if (!job.scan_plot.empty()) {
    draw_scan(job.scan_plot, job, a, s.r);
    io::write(io::CONSOLE,
              " Scan plot: " + job.scan_plot + " and " + plot::svg_name(job.scan_plot));
  }
  if (!job.aperture_plot.empty()) {
    // One magnitude for each element, in element order, all at the aperture's direction.
    std::vector<double> g(static_cast<std::size_t>(s.r.elements));
    for (int m = 0; m < s.r.elements; ++m) g[m] = std::abs(s.r.gamma[s.r.at(s.aperture, m)]);
    draw_aperture(job.aperture_plot, a, g, aperture_title(job, s),
                  array_words(job, a, s.r.frequency_ghz));
    io::write(io::CONSOLE,
              " Aperture plot: " + job.aperture_plot + " and " + plot::svg_name(job.aperture_plot));
  }
}

}  // namespace mcarray
