#include "mcvee/program.h"

#include <cmath>

#include "io/io.h"
#include "plot/prompts.h"
#include "plot/state.h"

namespace mcvee {
namespace {

std::string positive(float v) {
  return v > 0 ? "" : "it must be greater than 0 (got " + io::free_real(v) + ")";
}

// A length of a whole number of wavelengths has no current at the feed
// (sin(kL/2) = 0), so no impedance can be referred to it.
std::string whole_wavelengths(float length_m, float f) {
  const float lambda = 0.2997925f / f;
  const double ratio = static_cast<double>(length_m) / lambda;
  const double n = std::round(ratio);
  if (n >= 1 && std::fabs(ratio - n) <= 1e-4 * n) {
    return "the resonant length is " + std::to_string(static_cast<long>(n)) +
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
  if (io::read_int(io::KEYBOARD, "the input choice") == 1) {
    std::string name = io::trimmed(io::read_text(io::KEYBOARD, 40, "the parameter file name"));
    io::open_input(io::PARAMETER_FILE, name);
    INPUTL.LUIN = io::PARAMETER_FILE;
  }
  const int lu = INPUTL.LUIN;

  p.length_entered = io::ask_real(lu, " Enter Resonant length ", "resonant length", positive);
  p.units = io::ask_int(lu, " Enter units: 1 in., 2 ft., 3 cm, 4 m ", "units code", [](int u) {
    return u >= 1 && u <= 4 ? "" : "it must be 1, 2, 3 or 4 (got " + std::to_string(u) + ")";
  });
  const Unit& unit = UNITS[static_cast<std::size_t>(p.units - 1)];
  p.factor = unit.factor;
  const float diameter = io::ask_real(lu, " Enter element diameter ", "element diameter", positive);
  p.a = diameter * p.factor * 0.5f;
  const float tilt_entered = io::ask_real(lu, " Enter element tilt ", "element tilt");
  p.f = io::ask_real(lu, " Enter frequency (GHz) ", "frequency", [&](float f) {
    std::string problem = positive(f);
    return problem.empty() ? whole_wavelengths(p.length_entered * p.factor, f) : problem;
  });
  p.lambda = 0.2997925f / p.f;

  io::open_output(io::LISTING_FILE, "mcvee.out");
  p.tilt = tilt_entered * 0.01745329f;
  p.uA = {std::cos(p.tilt), 0.0f, -std::sin(p.tilt)};
  p.uB = {-std::cos(p.tilt), 0.0f, -std::sin(p.tilt)};

  io::write(io::LISTING_FILE, " Mutual coupling between identical Vee dipoles");
  io::write(io::LISTING_FILE, io::Record(" Resonant Length:          ")
                                  .fixed(p.length_entered, 8, 4)
                                  .text(unit.label, 4));
  io::write(io::LISTING_FILE, io::Record(" Element diameter:         ").fixed(diameter, 8, 4));
  io::write(io::LISTING_FILE, io::Record(" Dipole tilt:              ").fixed(p.tilt / 0.01745329f, 8, 2));
  io::write(io::LISTING_FILE, io::Record(" Frequency (GHz):          ").fixed(p.f, 8, 4));
  p.L = p.length_entered * p.factor;

  // Each dipole's own table holds 2 NS elements; dipole 2's table holds 2 NM,
  // or 4 NM with its image over ground.
  auto points = [](int limit) {
    return [limit](int n) {
      if (n < 1) return "it must be at least 1 (got " + std::to_string(n) + ")";
      if (n > limit) {
        return "it must be at most " + std::to_string(limit) + " (got " + std::to_string(n) +
               "): the current table holds " + std::to_string(TABLE_CAPACITY) + " elements";
      }
      return std::string();
    };
  };
  p.NS = io::ask_int(lu, " Enter points in self integrals ", "number of points", points(TABLE_CAPACITY / 2));
  p.NM = io::ask_int(lu, " Enter points in mutual integrals ", "number of points", points(TABLE_CAPACITY / 2));
  io::write(io::LISTING_FILE, io::Record(" Points in self integrals:  ")
                                  .integer(p.NS, 3)
                                  .lit(" Mutual integrals:          ")
                                  .integer(p.NM, 3));

  for (;;) {
    io::prompt(" Dipoles over ground plane? ");
    p.ground = plot::yes() ? 1 : 0;
    if (p.ground == 0 || 4 * p.NM <= TABLE_CAPACITY) break;
    io::reject(lu, "ground answer",
               "over ground the table of 4 x " + std::to_string(p.NM) +
                   " elements exceeds its " + std::to_string(TABLE_CAPACITY) +
                   "; use at most " + std::to_string(TABLE_CAPACITY / 4) + " mutual points");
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

void MCVEE() {
  start_up();
  io::stop();
}

}  // namespace mcvee
