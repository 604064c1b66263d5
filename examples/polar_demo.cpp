// Draws the radiation patterns of a short dipole (solid) and of a half-wave
// dipole (dashed) in the plane of the wire axis, on one full polar chart of
// the 40 dB scale, into an HP-GL plot file.
//
//   polar_demo [--svg] [plot-file]   (default polar_demo.plt)
//   hp2xx -m png -r 90 polar_demo.plt   to look at it; with --svg the page
//   is also drawn into polar_demo.plt.svg, for a web browser
//
// The wire axis lies along the 0-180 degree line of the chart.

#include <array>
#include <cmath>
#include <iostream>
#include <string>

#include "io/io.h"
#include "plot/device.h"
#include "plot/polar.h"
#include "plot/state.h"
#include "plot/svg.h"

namespace {

constexpr int SAMPLES = 360;  // 0 to 359 degrees, every degree
constexpr double PI = 3.14159265358979323846;

// Level in dB of a field amplitude, with the nulls put at -60 dB.
float level_db(double amplitude) {
  return amplitude > 1.0e-3 ? static_cast<float>(20.0 * std::log10(amplitude)) : -60.0f;
}

// Short dipole: the field goes as sin(theta) from the wire axis.
std::array<float, SAMPLES> short_dipole() {
  std::array<float, SAMPLES> p{};
  for (int k = 0; k < SAMPLES; ++k) p[k] = level_db(std::fabs(std::sin(k * PI / 180.0)));
  return p;
}

// Half-wave dipole: cos(pi/2 cos theta) / sin theta.
std::array<float, SAMPLES> half_wave_dipole() {
  std::array<float, SAMPLES> p{};
  for (int k = 0; k < SAMPLES; ++k) {
    const double t = k * PI / 180.0;
    const double s = std::sin(t);
    p[k] =
        std::fabs(s) < 1.0e-9 ? -60.0f : level_db(std::fabs(std::cos(PI / 2.0 * std::cos(t)) / s));
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = "polar_demo.plt";
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--svg") {
      plot::svg_enable(true);
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "usage: polar_demo [--svg] [plot-file]\n";
      return 2;
    } else {
      name = arg;
    }
  }
  return io::run_program([&] {
    plot::start_program_state();
    const auto shortd = short_dipole();
    const auto halfw = half_wave_dipole();
    int idev = 2;
    plot::PINITF(idev, name);
    // Chart in pen 1, the short dipole solid in pen 2 (one move per sample).
    plot::PLOTIF.PATINC = 0.0f;
    plot::PPATR(0.0f, 359.0f, 1.0f, shortd, 0.0f, 1, 2, 1);
    // The half-wave dipole dashed, 0.05-inch steps, in pen 3.
    plot::PLOTIF.PATINC = 0.05f;
    plot::PPATR(0.0f, 359.0f, 1.0f, halfw, 0.0f, 2, 3, 0);
    plot::svg_end_page();
    io::close(io::PLOT_FILE);
    io::write(io::CONSOLE, " Polar plot written to " + name);
  });
}
