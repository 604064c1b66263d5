#include "mcvee/program.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>

#include "core/constants.h"
#include "dialog/checks.h"
#include "io/io.h"
#include "mcvee/current_file.h"
#include "mcvee/impedance.h"
#include "mcvee/sweep.h"
#include "plot/prompts.h"
#include "plot/rcplt.h"
#include "plot/state.h"

namespace mcvee {
namespace {

// A length of a whole number of wavelengths has no current at the feed
// (sin(kL/2) = 0), so no impedance can be referred to it.
std::string whole_wavelengths(float length_m, float f) {
  const float lambda = core::C_M / f;
  const double ratio = static_cast<double>(length_m) / lambda;
  const double n = std::round(ratio);
  if (n >= 1 && std::fabs(ratio - n) <= 1e-4) {
    char count[64];
    std::snprintf(count, sizeof count, "%.0f", n);
    return std::string("the resonant length is ") + count +
           " whole wavelength(s) at this frequency, so the feed current vanishes";
  }
  return "";
}

}  // namespace

Parameters start_up() {
  using plot::INPUTL;
  Parameters p;

  plot::start_program_state();
  io::open_direct(io::CURRENT_FILE, "mcvee.cur", 76);

  io::write(io::CONSOLE, " Mutual coupling between identical Vee Dipoles");
  io::prompt(" Enter input: 0 keyboard, 1 file ");
  if (io::read_int(io::KEYBOARD, "input choice") == 1) {
    std::string name = io::trimmed(io::read_text(io::KEYBOARD, 40, "the parameter file name"));
    io::open_input(io::PARAMETER_FILE, name);
    INPUTL.LUIN = io::PARAMETER_FILE;
  }
  const int lu = INPUTL.LUIN;

  p.length_entered =
      io::ask_real(lu, " Enter Resonant length ", "resonant length", dialog::positive);
  p.units =
      io::ask_int(lu, " Enter units: 1 in., 2 ft., 3 cm, 4 m ", "units code", dialog::units_code);
  const Unit& unit = UNITS[static_cast<std::size_t>(p.units - 1)];
  p.factor = unit.factor;
  const float diameter =
      io::ask_real(lu, " Enter element diameter ", "element diameter", dialog::positive);
  p.a = diameter * p.factor * 0.5f;
  const float tilt_entered = io::ask_real(lu, " Enter element tilt ", "element tilt");
  p.f = io::ask_real(lu, " Enter frequency (GHz) ", "frequency", [&](float f) {
    std::string problem = dialog::positive(f);
    return problem.empty() ? whole_wavelengths(p.length_entered * p.factor, f) : problem;
  });
  p.lambda = core::C_M / p.f;

  io::open_output(io::LISTING_FILE, "mcvee.out");
  p.tilt = tilt_entered * core::DEG_TO_RAD;
  p.uA = {std::cos(p.tilt), 0.0f, -std::sin(p.tilt)};
  p.uB = {-std::cos(p.tilt), 0.0f, -std::sin(p.tilt)};

  io::write(io::LISTING_FILE, " Mutual coupling between identical Vee dipoles");
  io::write(
      io::LISTING_FILE,
      io::Record(" Resonant Length:          ").fixed(p.length_entered, 8, 4).text(unit.label, 4));
  io::write(io::LISTING_FILE, io::Record(" Element diameter:         ").fixed(diameter, 8, 4));
  io::write(io::LISTING_FILE,
            io::Record(" Dipole tilt:              ").fixed(p.tilt / core::DEG_TO_RAD, 8, 2));
  io::write(io::LISTING_FILE, io::Record(" Frequency (GHz):          ").fixed(p.f, 8, 4));
  p.L = p.length_entered * p.factor;

  // Each dipole's own table holds 2 NS elements; dipole 2's table holds 2 NM,
  // or 4 NM with its image over ground.
  auto points = [](int limit) {
    return [limit](int n) {
      return dialog::point_count(
          n, 1, limit, ": the current table holds " + std::to_string(TABLE_CAPACITY) + " elements");
    };
  };
  p.NS = io::ask_int(lu, " Enter points in self integrals ", "number of points",
                     points(TABLE_CAPACITY / 2));
  p.NM = io::ask_int(lu, " Enter points in mutual integrals ", "number of points",
                     points(TABLE_CAPACITY / 2));
  io::write(io::LISTING_FILE, io::Record(" Points in self integrals:  ")
                                  .integer(p.NS, 3)
                                  .lit(" Mutual integrals:          ")
                                  .integer(p.NM, 3));

  for (;;) {
    io::prompt(" Dipoles over ground plane? ");
    p.ground = plot::yes() ? 1 : 0;
    if (p.ground == 0 || 4 * p.NM <= TABLE_CAPACITY) break;
    io::reject(lu, "ground answer",
               "over ground the table of 4 x " + std::to_string(p.NM) + " elements exceeds its " +
                   std::to_string(TABLE_CAPACITY) + "; use at most " +
                   std::to_string(TABLE_CAPACITY / 4) + " mutual points");
  }
  p.C1 = {0, 0, 0};
  p.C2 = {0, 0, 0};
  if (p.ground == 1) {
    std::vector<float> h = io::ask_reals(lu, " Enter heights (1,2) ", 2, "heights");
    io::write(io::LISTING_FILE, " Dipoles over ground");
    io::write(io::LISTING_FILE,
              io::Record(" Heights of elements: ").fixed(h[0], 8, 3).fixed(h[1], 8, 3));
    p.C1[2] = h[0] * p.factor;
    p.C2[2] = h[1] * p.factor;
  }
  return p;
}

namespace {

static_assert(TABLE_CAPACITY == MAXCUR, "the dialogue limits NS and NM by the loaded table");

using dialog::MAX_SEPARATIONS;

// The four sweep arrays, handed to the plot offers, and the mutual
// impedances of the separations being computed.
struct Sweep {
  std::array<float, MAX_SEPARATIONS> R{}, coupling{}, resistance{}, reactance{};
  int N = 0;  // separations with a result, the points the plots get
  std::array<cplx, MAX_SEPARATIONS> Z21{};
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
  if (Z.real() > 0.0f && std::isfinite(Z.real()) && std::isfinite(Z.imag())) return;
  const bool finite = std::isfinite(Z.real()) && std::isfinite(Z.imag());
  throw io::Error("the self impedance of dipole " + std::to_string(dipole) + " is " +
                  io::free_real(Z.real()) + (Z.imag() < 0 ? " - j" : " + j") +
                  io::free_real(std::fabs(Z.imag())) +
                  " ohm; coupling and input impedance need a positive self resistance " +
                  (finite ? "(more points in self integrals, or a thinner wire, may help)"
                          : "(a test point lies on the dipole's own current or on its "
                            "image: over ground a dipole must stand clear of the plane)"));
}

// The sweep count of start, stop, step; 0 or less is an empty sweep. A zero
// step passes: it is the orderly stop.
std::string check_separations(const std::vector<float>& v, int& N) {
  N = 0;
  return v[2] == 0.0f ? "" : dialog::separation_count(v[0], v[1], v[2], N);
}

// Self impedances, then the table of dipole 2 (with its image over ground),
// loaded once for every sweep.
void set_up(const Parameters& p, cplx& Z11, cplx& Z22) {
  const int cur = io::CURRENT_FILE;
  VDICMG(p.f, p.C1, p.L, p.a, p.uA, p.uB, p.NS, p.ground, cur, Z11);
  VDICMG(p.f, p.C2, p.L, p.a, p.uA, p.uB, p.NS, p.ground, cur, Z22);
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
  const int lu = plot::INPUTL.LUIN;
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
  return line;
}

// The row of separation i: the two-port reduced to the coupling and the
// input impedance, kept in the sweep arrays when it has a result.
io::Record sweep_row(const RadialLine& line, int i, cplx Z21, const Z2x2& Zself, cplx ZL1, cplx ZL2,
                     Sweep& sweep) {
  const float R = separation(line, i);
  Z2x2 Z = Zself;
  Z[1] = Z21;
  Z[2] = Z21;
  float coupling;
  cplx Zin;
  ZRES(Z, ZL1, ZL2, coupling, Zin);
  const bool z_finite = std::isfinite(Z21.real()) && std::isfinite(Z21.imag());
  if (!z_finite || !std::isfinite(coupling) || !std::isfinite(Zin.real()) ||
      !std::isfinite(Zin.imag())) {
    // A test point on a source element: no impedance, and no point for the
    // plots.
    return io::Record().fixed(R, 9, 3).lit(z_finite ? "  no result: the coupling is not finite"
                                                    : "  no result: the elements touch or overlap");
  }
  const float R11 = Zself[0].real();
  const int k = sweep.N++;
  sweep.R[k] = R;
  sweep.coupling[k] = coupling;
  sweep.resistance[k] = Z21.real() / R11;
  sweep.reactance[k] = Z21.imag() / R11;
  return io::Record()
      .fixed(R, 9, 3)
      .fixed(coupling, 11, 3)
      .sci(sweep.resistance[k], 13, 4)
      .sci(sweep.reactance[k], 12, 4)
      .sci(Zin.real(), 13, 4)
      .sci(Zin.imag(), 12, 4);
}

// The separations of the line on all threads; each row is written as soon
// as it and every row before it are computed, so a long sweep shows its
// progress.
void sweep_rows(const RadialLine& line, int N, bool list, const Z2x2& Zself, cplx ZL1, cplx ZL2,
                core::Scheduler& threads, Sweep& sweep) {
  sweep.N = 0;
  threads.run(
      N, [&](int n) { sweep.Z21[n] = separation_impedance(line, n + 1); },
      [&](int n) {
        const io::Record row = sweep_row(line, n + 1, sweep.Z21[n], Zself, ZL1, ZL2, sweep);
        if (list) listing_then_console(row);
      });
}

// The plot offers after a sweep: each yes opens one rectangular plot
// dialogue on the last sweep.
void plot_offers(const Sweep& sweep) {
  const int lu = plot::INPUTL.LUIN;
  io::prompt(" Any plots? ");
  if (!plot::yes()) return;
  io::prompt(" Plot coupling? ");
  if (plot::yes()) plot::RCPLT(sweep.R.data(), sweep.coupling.data(), sweep.N, lu);
  io::prompt(" Plot normalized resistance? ");
  if (plot::yes()) plot::RCPLT(sweep.R.data(), sweep.resistance.data(), sweep.N, lu);
  io::prompt(" Plot normalized reactance? ");
  if (plot::yes()) plot::RCPLT(sweep.R.data(), sweep.reactance.data(), sweep.N, lu);
}

}  // namespace

void MCVEE() {
  core::Scheduler threads;
  run(threads);
}

void run(core::Scheduler& threads) {
  Parameters p = start_up();
  cplx Z11, Z22;
  set_up(p, Z11, Z22);
  const Z2x2 Zself = {Z11, cplx(0.0f, 0.0f), cplx(0.0f, 0.0f), Z22};
  const cplx ZL1 = std::conj(Z11), ZL2 = std::conj(Z22);
  static Sweep sweep;
  for (;;) {
    int N = 0;
    bool list = false;
    const RadialLine line = ask_radial_line(p, N, list);
    sweep_rows(line, N, list, Zself, ZL1, ZL2, threads, sweep);
    plot_offers(sweep);
  }
}

}  // namespace mcvee
