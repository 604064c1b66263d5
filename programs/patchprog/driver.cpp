// The patch-program driver.
#include "patchprog/driver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cli/csv.h"
#include "cli/frame.h"
#include "cli/input.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "core/checks.h"
#include "core/constants.h"
#include "core/units.h"
#include "dialog/checks.h"
#include "dialog/warning.h"
#include "io/answers.h"
#include "io/io.h"
#include "plot/prompts.h"
#include "plot/rcplt.h"
#include "plot/state.h"

namespace patchprog {

namespace {

using dialog::MAX_SEPARATIONS;

struct Unit {
  float factor;       // centimetres per user unit
  const char* label;  // 4 characters
};

constexpr Unit UNITS[4] = {{2.54f, " in."}, {1.0f, " cm "}, {0.1f, " mm."}, {100.0f, " m. "}};

// The columns of the sweeps in the CSV file of a run.
using F = cli::CsvField;
constexpr cli::CsvColumn CSV_COLUMNS[] = {
    {"program", F::PROGRAM},         {"sweep", F::SWEEP},
    {"angle_deg", F::ANGLE},         {"polarization", F::POLARIZATION},
    {"points", F::POINTS},           {"separation", F::SEPARATION},
    {"separation_unit", F::UNIT},    {"separation_m", F::SEPARATION_M},
    {"coupling_db", F::VALUE, 0},    {"re_y21_y11", F::VALUE, 1},
    {"im_y21_y11", F::VALUE, 2},     {"note", F::NOTE},
    {"frequency_ghz", F::FREQUENCY}, {"g_s", F::SELF_TERM, 0}};

// The sweep arrays: separations as entered, coupling in dB and the real and
// imaginary parts of the normalized mutual admittance. Only the separations
// with a result are stored, so these are the arrays handed to the plots.
// They keep their contents from sweep to sweep.
struct Sweep {
  std::array<float, MAX_SEPARATIONS> R{}, coupling{}, re{}, im{};
  int plotted = 0;
  std::array<SweepPoint, MAX_SEPARATIONS> points{};
};

// What a run keeps from its start to its stop: the answers' stream, the
// unit, the sweep set-up of the element and the two-port of the run, with
// Y11 = Y22 = YG = YL = G, the arrays of the last sweep, the rows of the
// CSV file and the state of the plot dialogue.
struct Session {
  explicit Session(const Element& e) : csv(e.program, CSV_COLUMNS) {}
  int lu = io::KEYBOARD;
  const Unit* unit = nullptr;
  SweepSetup s;
  patch::Y2x2 Y{};
  Sweep sweep;
  cli::SweepCsv csv;
  plot::PlotDialogue plots;
};

// Banner, input mode, the element's parameters, G and the listing header.
void start_up(const Element& e, Session& session) {
  plot::start_program_state();
  io::write(io::CONSOLE, e.banner);
  cli::choose_input(
      {" Input: 0 keyboard, 1 file ", "input choice", " Enter file ", "parameter file name"});
  const int lu = session.lu = io::INPUTL.LUIN;
  const int code =
      io::ask_int(lu, " Enter units: 1 in., 2 cm, 3 mm, 4 m. ", "units code", dialog::units_code);
  const Unit& unit = *(session.unit = &UNITS[code - 1]);

  float size[2] = {0.0f, 0.0f};
  SweepSetup& s = session.s;
  for (int n = 0; n < e.size_count; ++n) {
    size[n] = io::ask_real(lu, e.size_prompts[n], e.size_names[n], core::positive);
    s.cm[n] = size[n] * unit.factor;
  }
  s.f = io::ask_real(lu, " Enter frequency (GHz) ", "frequency", [&](float v) {
    std::string problem = core::positive(v);
    if (problem.empty() && e.check_self) problem = e.check_self(s.cm, v);
    return problem;
  });
  s.lambda_cm = core::C_CM / s.f;
  s.unit_factor = unit.factor;
  s.G = e.self_term(s.cm, s.f);
  const std::string problem = mc::engine::conductance_problem(e, s.cm, s.f, s.G);
  if (!problem.empty()) throw io::Error(problem);
  const cplx G(s.G, 0.0f);
  session.Y = {G, cplx(0.0f, 0.0f), cplx(0.0f, 0.0f), G};

  io::open_output(io::LISTING_FILE, e.listing_file);
  io::write(io::LISTING_FILE, e.listing_title);
  for (int n = 0; n < e.size_count; ++n) {
    io::Record r(e.size_labels[n]);
    r.fixed(size[n], 8, 4);
    if (n == 0) r.text(unit.label, 4);
    io::write(io::LISTING_FILE, r);
  }
  io::write(io::LISTING_FILE, io::Record(" Frequency (GHz):          ").fixed(s.f, 8, 4));
}

// The questions of one radial line, with its two stops, and its headings.
// Leaves the line in session.s; returns the count of separations (0 or
// less: none) and whether they are listed.
int ask_radial_line(Session& session, bool& list) {
  const int lu = session.lu;
  SweepSetup& s = session.s;
  io::write(io::CONSOLE, " E plane along X axis");
  s.phi = io::ask_real(lu, " Enter Phi ", "angle of the radial line");
  s.p = io::ask_real(lu, " Enter polarization: 0 linear, -1 RHC, +1 LHC ", "polarization");
  // More than the most stops the program, so only the least is an invalid
  // answer here.
  s.Nint =
      io::ask_int(lu, " Enter points in integrals (101 max) ", "points in integrals", [](int n) {
        return n > patch::MAX_POINTS ? std::string() : mc::engine::patch_points_problem(n);
      });
  if (s.Nint > patch::MAX_POINTS) io::stop();

  int N = 0;
  for (;;) {
    io::prompt(" Enter Center Separation Start,Stop,Step(0 stops) ");
    const std::vector<float> v = io::read_reals(lu, 3, "center separations");
    if (lu == io::PARAMETER_FILE) {
      io::write(io::CONSOLE, io::Record().fixed(v[0], 8, 3).fixed(v[1], 8, 3).fixed(v[2], 8, 3));
    }
    if (v[2] == 0.0f) io::stop();
    const std::string problem = dialog::separation_count(v[0], v[1], v[2], N);
    if (problem.empty()) {
      s.start = v[0];
      s.step = v[2];
      break;
    }
    io::reject(lu, "center separations", problem);
  }

  s.mode = io::ask_int(lu, " Center Separation: 1 distance., 2 wavelengths ", "separation mode");
  io::prompt(" List? ");
  list = plot::yes();
  if (list) {
    io::write(io::LISTING_FILE,
              io::Record(" Polarization: 0 linear, -1 RHC, +1 LHC: ").fixed(s.p, 6, 0));
    io::write(io::LISTING_FILE, io::Record(" Points in integrals: ").integer(s.Nint, 4));
    if (s.mode == 1 || s.mode == 2) {
      const io::Record heading[3] = {
          io::Record(" Angle of Radial Line = ").fixed(s.phi, 7, 2),
          s.mode == 1 ? io::Record(" Distances ").text(session.unit->label, 4)
                      : io::Record(" Distances in wavelengths"),
          io::Record("   Radius   Coupling dB    Normalized admittance")};
      for (const io::Record& r : heading) io::write(io::CONSOLE, r);
      for (const io::Record& r : heading) io::write(io::LISTING_FILE, r);
    }
  }
  return N;
}

// The row of separation i from its computed point, kept in the sweep
// arrays when it has a result.
io::Record sweep_row(Session& session, int i, const SweepPoint& pt) {
  const float R = separation(session.s, i);
  const float d = core::cm_to_m(distance_cm(session.s, R));
  io::Record row;
  row.fixed(R, 9, 3);
  if (pt.note != mc::Note::NONE) {
    const std::string note = std::string("  ") + mc::note_text(pt.note);
    session.csv.row({R, d, {}, note});
    return row.lit(note);
  }
  Sweep& sweep = session.sweep;
  const int k = sweep.plotted++;
  sweep.R[k] = R;
  sweep.coupling[k] = pt.coupling;
  sweep.re[k] = pt.normalized.real();
  sweep.im[k] = pt.normalized.imag();
  const float values[] = {pt.coupling, pt.normalized.real(), pt.normalized.imag()};
  session.csv.row({R, d, values, ""});
  return row.fixed(pt.coupling, 11, 3)
      .sci(pt.normalized.real(), 14, 3)
      .sci(pt.normalized.imag(), 14, 3);
}

// A new radial line in the CSV file; a separation mode other than 1 or 2
// takes the separations as centimetres. Every row also carries the
// frequency and G, so that Y21 in S can be formed from Y21/Y11.
void csv_sweep(Session& session) {
  const SweepSetup& s = session.s;
  const std::string unit = s.mode == 2   ? "wavelengths"
                           : s.mode == 1 ? cli::unit_name(session.unit->label)
                                         : "cm";
  session.csv.sweep({s.phi, s.p, s.Nint, unit, s.f, {s.G}});
}

// An element whose rows are not what the line's polarization means says so
// on standard error, once a line.
void warn_of_polarization(const Element& e, const Session& session) {
  if (!e.polarization_warning) return;
  const std::string warning = e.polarization_warning(session.s.cm, session.s.p);
  if (!warning.empty()) dialog::warning(warning);
}

// The separations of the line on all threads; each row is written as soon
// as it and every row before it are computed.
void sweep_rows(const Element& e, Session& session, int N, bool list, core::Scheduler& threads) {
  Sweep& sweep = session.sweep;
  sweep.plotted = 0;
  cli::Progress progress("separation", N, {cli::SWEEP_DELAY});
  std::array<float, MAX_SEPARATIONS> d;
  for (int n = 0; n < N; ++n) d[n] = distance_cm(session.s, separation(session.s, n + 1));
  mc::engine::patch_rows(e, session.s, d.data(), std::max(N, 0), sweep.points.data(), threads,
                         [&](int n) {
                           const io::Record row = sweep_row(session, n + 1, sweep.points[n]);
                           if (list) {
                             io::write(io::LISTING_FILE, row);
                             io::write(io::CONSOLE, row);
                           }
                           progress.advance();
                         });
  // What the points in the integrals miss of the converged value (the rows
  // close in are converged already).
  dialog::check_sampling(
      "points in integrals", session.s.Nint, N, [&](int i) { return separation(session.s, i + 1); },
      [&](int i) {
        return mc::engine::patch_sampling_error_db(e, session.s, d[i], sweep.points[i]);
      });
}

void plot_offers(Session& session) {
  const int lu = io::INPUTL.LUIN;
  const Sweep& sweep = session.sweep;
  plot::PlotDialogue& plots = session.plots;
  io::prompt(" Any plots? ");
  if (!plot::yes()) return;
  io::prompt(" Plot coupling? ");
  if (plot::yes()) plot::RCPLT(plots, sweep.R.data(), sweep.coupling.data(), sweep.plotted, lu);
  io::prompt(" Plot real part of normalized admittance? ");
  if (plot::yes()) plot::RCPLT(plots, sweep.R.data(), sweep.re.data(), sweep.plotted, lu);
  io::prompt(" Plot imaginary part of normalized admittance? ");
  if (plot::yes()) plot::RCPLT(plots, sweep.R.data(), sweep.im.data(), sweep.plotted, lu);
}

}  // namespace

float separation(const SweepSetup& s, int i) {
  return static_cast<float>(i - 1) * s.step + s.start;
}

float distance_cm(const SweepSetup& s, float R) {
  if (s.mode == 2) return R * s.lambda_cm;
  if (s.mode == 1) return R * s.unit_factor;
  return R;
}

SweepPoint sweep_point(const Element& e, const SweepSetup& s, int i) {
  return mc::engine::patch_row(e, s, distance_cm(s, separation(s, i)));
}

void compute_sweep(const Element& e, const SweepSetup& s, int first, int count, SweepPoint* out,
                   core::Scheduler& threads) {
  std::vector<float> d(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) d[n] = distance_cm(s, separation(s, first + n));
  mc::engine::patch_rows(e, s, d.data(), count, out, threads);
}

void run_patch_program(const Element& e) {
  core::Scheduler threads;
  run_patch_program(e, threads);
}

int run_command_line(int argc, char** argv, const Element& e) {
  return cli::run(
      argc, argv,
      {e.program, e.summary, {e.listing_file}, CSV_COLUMNS, [&e](core::Scheduler& threads) {
         run_patch_program(e, threads);
       }});
}

void run_patch_program(const Element& e, core::Scheduler& threads) {
  // The sweep arrays and the plot dialogue's work are large: not on the
  // stack.
  const auto session = std::make_unique<Session>(e);
  start_up(e, *session);
  for (;;) {
    bool list = false;
    const int N = ask_radial_line(*session, list);
    warn_of_polarization(e, *session);
    csv_sweep(*session);
    sweep_rows(e, *session, N, list, threads);
    plot_offers(*session);
  }
}

}  // namespace patchprog
