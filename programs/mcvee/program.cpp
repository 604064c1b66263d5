#include "mcvee/program.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>

#include "api/engine.h"
#include "cli/csv.h"
#include "cli/frame.h"
#include "cli/input.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "core/checks.h"
#include "core/constants.h"
#include "dialog/checks.h"
#include "dialog/warning.h"
#include "io/answers.h"
#include "io/io.h"
#include "mcvee/current_file.h"
#include "plot/prompts.h"
#include "plot/rcplt.h"
#include "plot/state.h"
#include "vee/impedance.h"
#include "vee/sweep.h"

namespace mcvee {

namespace {

// The columns of the sweeps in the CSV file of a run.
using F = cli::CsvField;
constexpr cli::CsvColumn CSV_COLUMNS[] = {{"program", F::PROGRAM},
                                          {"sweep", F::SWEEP},
                                          {"angle_deg", F::ANGLE},
                                          {"points", F::POINTS},
                                          {"separation", F::SEPARATION},
                                          {"separation_unit", F::UNIT},
                                          {"separation_m", F::SEPARATION_M},
                                          {"coupling_db", F::VALUE, 0},
                                          {"re_z21_r11", F::VALUE, 1},
                                          {"im_z21_r11", F::VALUE, 2},
                                          {"re_zin_ohm", F::VALUE, 3},
                                          {"im_zin_ohm", F::VALUE, 4},
                                          {"note", F::NOTE},
                                          {"frequency_ghz", F::FREQUENCY},
                                          {"re_z11_ohm", F::SELF_TERM, 0},
                                          {"im_z11_ohm", F::SELF_TERM, 1},
                                          {"re_z22_ohm", F::SELF_TERM, 2},
                                          {"im_z22_ohm", F::SELF_TERM, 3}};

// The dipole: length, units, wire diameter (returned, as entered), tilt and
// frequency.
float ask_dipole(int lu, Parameters& p, float& tilt_entered) {
  p.length_entered = io::ask_real(lu, " Enter Resonant length ", "resonant length", core::positive);
  p.units =
      io::ask_int(lu, " Enter units: 1 in., 2 ft., 3 cm, 4 m ", "units code", dialog::units_code);
  p.factor = UNITS[static_cast<std::size_t>(p.units - 1)].factor;
  const float diameter =
      io::ask_real(lu, " Enter element diameter ", "element diameter", core::positive);
  p.a = diameter * p.factor * 0.5f;
  tilt_entered = io::ask_real(lu, " Enter element tilt ", "element tilt", mc::engine::tilt_problem);
  p.f = io::ask_real(lu, " Enter frequency (GHz) ", "frequency", [&](float f) {
    return mc::engine::vee_frequency_problem(p.length_entered * p.factor, f);
  });
  p.lambda = core::C_M / p.f;
  return diameter;
}

// The first lines of the listing: the dipole as entered.
void write_dipole(const Parameters& p, float diameter) {
  const Unit& unit = UNITS[static_cast<std::size_t>(p.units - 1)];
  io::write(io::LISTING_FILE, " Mutual coupling between identical Vee dipoles");
  io::write(
      io::LISTING_FILE,
      io::Record(" Resonant Length:          ").fixed(p.length_entered, 8, 4).text(unit.label, 4));
  io::write(io::LISTING_FILE, io::Record(" Element diameter:         ").fixed(diameter, 8, 4));
  io::write(io::LISTING_FILE,
            io::Record(" Dipole tilt:              ").fixed(p.tilt / core::DEG_TO_RAD, 8, 2));
  io::write(io::LISTING_FILE, io::Record(" Frequency (GHz):          ").fixed(p.f, 8, 4));
}

// The points of the self and mutual integrals, and their listing line.
void ask_points(int lu, Parameters& p) {
  p.NS = io::ask_int(lu, " Enter points in self integrals ", "number of points",
                     mc::engine::vee_points_problem);
  p.NM = io::ask_int(lu, " Enter points in mutual integrals ", "number of points",
                     mc::engine::vee_points_problem);
  io::write(io::LISTING_FILE, io::Record(" Points in self integrals:  ")
                                  .integer(p.NS, 3)
                                  .lit(" Mutual integrals:          ")
                                  .integer(p.NM, 3));
}

// Over a ground plane or not; over ground, the heights of both centres,
// every point of both dipoles above the plane.
void ask_ground(int lu, Parameters& p) {
  for (;;) {
    io::prompt(" Dipoles over ground plane? ");
    p.ground = plot::yes() ? 1 : 0;
    const std::string problem = p.ground == 0 ? "" : mc::engine::vee_ground_problem(p.NM);
    if (problem.empty()) break;
    io::reject(lu, "ground answer", problem);
  }
  p.C1 = {0, 0, 0};
  p.C2 = {0, 0, 0};
  if (p.ground != 1) return;
  auto above_ground = [&p](const std::vector<float>& h) {
    return mc::engine::vee_heights_problem(h[0] * p.factor, h[1] * p.factor, p.L, p.uA, p.uB);
  };
  std::vector<float> h = io::ask_reals(lu, " Enter heights (1,2) ", 2, "heights", above_ground);
  io::write(io::LISTING_FILE, " Dipoles over ground");
  io::write(io::LISTING_FILE,
            io::Record(" Heights of elements: ").fixed(h[0], 8, 3).fixed(h[1], 8, 3));
  p.C1[2] = h[0] * p.factor;
  p.C2[2] = h[1] * p.factor;
}

}  // namespace

Parameters start_up() {
  plot::start_program_state();
  io::open_direct(io::CURRENT_FILE, "mcvee.cur", 76);

  io::write(io::CONSOLE, " Mutual coupling between identical Vee Dipoles");
  cli::choose_input(
      {" Enter input: 0 keyboard, 1 file ", "input choice", "", "the parameter file name"});
  const int lu = io::INPUTL.LUIN;

  Parameters p;
  float tilt_entered = 0;
  const float diameter = ask_dipole(lu, p, tilt_entered);
  io::open_output(io::LISTING_FILE, "mcvee.out");
  p.tilt = tilt_entered * core::DEG_TO_RAD;
  mc::engine::vee_arms(p.tilt, p.uA, p.uB);
  write_dipole(p, diameter);
  p.L = p.length_entered * p.factor;
  ask_points(lu, p);
  ask_ground(lu, p);
  return p;
}

namespace {

using dialog::MAX_SEPARATIONS;

// The four sweep arrays, handed to the plot offers, and the mutual
// impedances of the separations being computed.
struct Sweep {
  std::array<float, MAX_SEPARATIONS> R{}, coupling{}, resistance{}, reactance{};
  int N = 0;                               // separations with a result, the points the plots get
  std::array<float, MAX_SEPARATIONS> d{};  // centre distances, m
  std::array<mc::engine::VeeRow, MAX_SEPARATIONS> rows{};
};

// One self impedance line of the listing.
io::Record self_line(int dipole, cplx Z) {
  return io::Record(dipole == 1 ? " Self impedance of dipole 1: " : " Self impedance of dipole 2: ")
      .fixed(Z.real(), 8, 2)
      .fixed(Z.imag(), 8, 2);
}

// Writes a record to the listing file and then the same to the console.
void listing_then_console(const io::Record& r) {
  io::write(io::LISTING_FILE, r);
  io::write(io::CONSOLE, r);
}

void console_then_listing(const io::Record& r) {
  io::write(io::CONSOLE, r);
  io::write(io::LISTING_FILE, r);
}

// The coupling needs a positive real part of both terminations.
void check_self_impedance(int dipole, cplx Z) {
  const std::string problem = mc::engine::vee_self_problem(dipole, Z);
  if (!problem.empty()) throw io::Error(problem);
}

// The sweep count of start, stop, step; 0 or less is an empty sweep. A zero
// step passes: it is the orderly stop.
std::string check_separations(const std::vector<float>& v, int& N) {
  N = 0;
  return v[2] == 0.0f ? "" : dialog::separation_count(v[0], v[1], v[2], N);
}

// The self reactance converges only once the segments of the self
// integrals are shorter than about a quarter of the wire radius: the near
// field of the closest element dominates while they are longer. The numbers
// stay those of the method; standard error says how many points would do.
void warn_self_segments(const Parameters& p) {
  const float segment = p.L / static_cast<float>(2 * p.NS);
  if (segment <= 0.25f * p.a) return;
  const double needed = std::ceil(2.0 * p.L / p.a * (1.0 - 1e-6));
  std::string count = needed < 1e9 ? std::to_string(static_cast<long>(needed)) : "more";
  if (needed > TABLE_CAPACITY / 2) count += " (more than the table holds; a thicker wire helps)";
  dialog::warning("the segments of the self integrals (" + io::trimmed(io::free_real(segment)) +
                  " m) are longer than a quarter of the wire radius (" +
                  io::trimmed(io::free_real(0.25f * p.a)) +
                  " m), so the self reactance has not converged; " + count +
                  " points in self integrals would do");
}

// Self impedances (on the threads), then the table of dipole 2 (with its
// image over ground), loaded once for every sweep.
void set_up(const Parameters& p, cplx& Z11, cplx& Z22, core::Scheduler& threads) {
  const int cur = io::CURRENT_FILE;
  VDICMG(p.f, p.C1, p.L, p.a, p.uA, p.uB, p.NS, p.ground, cur, Z11, &threads);
  VDICMG(p.f, p.C2, p.L, p.a, p.uA, p.uB, p.NS, p.ground, cur, Z22, &threads);
  if (!(Z11.real() > 0.0f) || !(Z22.real() > 0.0f) || !std::isfinite(Z11.imag()) ||
      !std::isfinite(Z22.imag())) {
    listing_then_console(self_line(1, Z11));
    listing_then_console(self_line(2, Z22));
    check_self_impedance(1, Z11);
    check_self_impedance(2, Z22);
  }
  VDICUR(p.f, p.C2, p.L, p.uA, p.uB, p.NM, 1.0f, 0, cur);
  if (p.ground == 1) VDICUR(p.f, p.C2, p.L, p.uA, p.uB, p.NM, 1.0f, 1, cur);
  CURCOM(cur);
  listing_then_console(self_line(1, Z11));
  listing_then_console(self_line(2, Z22));
}

// The questions of one radial line and its headings. Returns the line and
// sets the count of separations (0 when none) and whether they are listed;
// a negative angle or a zero step stops the program.
RadialLine ask_radial_line(const Parameters& p, int& N, bool& list) {
  const int lu = io::INPUTL.LUIN;
  io::write(io::CONSOLE, " E plane along X axis");
  const float phi = io::ask_real(lu, " Enter Phi(<0 stop) ", "angle of the radial line");
  if (phi < 0.0f) io::stop();
  const std::vector<float> sep =
      io::ask_reals(lu, " Enter Center Separation Start,Stop,Step ", 3, "center separations",
                    [&N](const std::vector<float>& v) { return check_separations(v, N); });
  if (sep[2] == 0.0f) io::stop();
  const int mode = io::ask_int(
      lu, " Center Separation: 1 dimensions, 2 wavelengths ", "separation mode", [](int m) {
        return m == 1 || m == 2 ? std::string()
                                : "it must be 1 or 2 (got " + std::to_string(m) + ")";
      });
  io::prompt(" List? ");
  list = plot::yes();
  if (list) {
    console_then_listing(io::Record(" Angle of Radial Line = ").fixed(phi, 7, 2));
    if (mode == 1) {
      console_then_listing(io::Record(" Distances ").text(UNITS[p.units - 1].label, 4));
    } else {
      console_then_listing(io::Record(" Distances in wavelengths"));
    }
    console_then_listing(
        io::Record("   Radius   Coupling dB   Mutual Impedance").skip(9).lit("Input Impedance"));
  }

  RadialLine line;
  line.phi = phi;
  line.start = sep[0];
  line.step = sep[2];
  line.mode = mode;
  line.factor = p.factor;
  line.lambda = p.lambda;
  line.height = p.C1[2];
  line.L = p.L;
  line.uA = p.uA;
  line.uB = p.uB;
  line.NM = p.NM;
  line.a = p.a;
  line.C2 = p.C2;
  line.ground = p.ground;
  return line;
}

// What a run keeps from its start to its stop: the parameters, the self
// impedances, the arrays of the last sweep, the rows of the CSV file and
// the state of the plot dialogue.
struct Run {
  explicit Run(core::Scheduler& t) : threads(t) {}
  core::Scheduler& threads;
  Parameters p;
  cplx Z11, Z22;
  Sweep sweep;
  cli::SweepCsv csv{"mcvee", CSV_COLUMNS};
  plot::PlotDialogue plots;
};

// A new radial line in the CSV file, its separations in the units of the
// dialogue or in wavelengths; every row also carries the frequency and both
// self impedances, which differ over ground when the heights do.
void csv_sweep(Run& run, const RadialLine& line) {
  const std::string unit =
      line.mode == 2 ? "wavelengths"
                     : cli::unit_name(UNITS[static_cast<std::size_t>(run.p.units - 1)].label);
  run.csv.sweep({line.phi,
                 0.0f,
                 line.NM,
                 unit,
                 run.p.f,
                 {run.Z11.real(), run.Z11.imag(), run.Z22.real(), run.Z22.imag()}});
}

// The row of separation i, kept in the sweep arrays when it has a result.
io::Record sweep_row(Run& run, const RadialLine& line, int i, const mc::engine::VeeRow& r) {
  const float R = separation(line, i);
  const float d = distance_m(line, R);
  if (r.note != mc::Note::NONE) {
    const std::string note = std::string("  ") + mc::note_text(r.note);
    run.csv.row({R, d, {}, note});
    return io::Record().fixed(R, 9, 3).lit(note);
  }
  Sweep& sweep = run.sweep;
  const int k = sweep.N++;
  sweep.R[k] = R;
  sweep.coupling[k] = r.coupling;
  sweep.resistance[k] = r.z21_r11.real();
  sweep.reactance[k] = r.z21_r11.imag();
  const float values[] = {sweep.coupling[k], sweep.resistance[k], sweep.reactance[k], r.zin.real(),
                          r.zin.imag()};
  run.csv.row({R, d, values, ""});
  return io::Record()
      .fixed(R, 9, 3)
      .fixed(r.coupling, 11, 3)
      .sci(sweep.resistance[k], 13, 4)
      .sci(sweep.reactance[k], 12, 4)
      .sci(r.zin.real(), 13, 4)
      .sci(r.zin.imag(), 12, 4);
}

// The separations of the line on all threads; each row is written as soon
// as it and every row before it are computed, so a long sweep shows its
// progress.
void sweep_rows(Run& run, const RadialLine& line, int N, bool list) {
  Sweep& sweep = run.sweep;
  sweep.N = 0;
  cli::Progress progress("separation", N, {cli::SWEEP_DELAY});
  for (int n = 0; n < N; ++n) sweep.d[n] = distance_m(line, separation(line, n + 1));
  mc::engine::vee_rows(line, loaded_table(), run.Z11, run.Z22, sweep.d.data(), std::max(N, 0),
                       sweep.rows.data(), run.threads, [&](int n) {
                         const io::Record row = sweep_row(run, line, n + 1, sweep.rows[n]);
                         if (list) listing_then_console(row);
                         progress.advance();
                       });
  // What the mutual points miss of the converged value (the rows close in
  // are converged already).
  dialog::check_sampling(
      "points in mutual integrals", line.NM, N, [&](int i) { return separation(line, i + 1); },
      [&](int i) {
        return mc::engine::vee_sampling_error_db(line, loaded_table().AK, run.Z11, run.Z22,
                                                 sweep.d[i], sweep.rows[i]);
      });
}

// The plot offers after a sweep: each yes opens one rectangular plot
// dialogue on the last sweep.
void plot_offers(Run& run) {
  const int lu = io::INPUTL.LUIN;
  const Sweep& sweep = run.sweep;
  io::prompt(" Any plots? ");
  if (!plot::yes()) return;
  io::prompt(" Plot coupling? ");
  if (plot::yes()) plot::RCPLT(run.plots, sweep.R.data(), sweep.coupling.data(), sweep.N, lu);
  io::prompt(" Plot normalized resistance? ");
  if (plot::yes()) plot::RCPLT(run.plots, sweep.R.data(), sweep.resistance.data(), sweep.N, lu);
  io::prompt(" Plot normalized reactance? ");
  if (plot::yes()) plot::RCPLT(run.plots, sweep.R.data(), sweep.reactance.data(), sweep.N, lu);
}

}  // namespace

void MCVEE() {
  core::Scheduler threads;
  run(threads);
}

void run(core::Scheduler& threads) {
  // The sweep arrays and the plot dialogue's work are large: not on the
  // stack.
  const auto run = std::make_unique<Run>(threads);
  run->p = start_up();
  {
    cli::Progress progress("self impedances", 0, {cli::SET_UP_DELAY});
    set_up(run->p, run->Z11, run->Z22, threads);
  }
  warn_self_segments(run->p);
  for (;;) {
    int N = 0;
    bool list = false;
    const RadialLine line = ask_radial_line(run->p, N, list);
    csv_sweep(*run, line);
    sweep_rows(*run, line, N, list);
    plot_offers(*run);
  }
}

int run_command_line(int argc, char** argv) {
  return cli::run(argc, argv,
                  {"mcvee",
                   "Mutual coupling between two identical Vee dipoles",
                   {"mcvee.out", "mcvee.cur"},
                   CSV_COLUMNS,
                   [](core::Scheduler& threads) { run(threads); }});
}

}  // namespace mcvee
