// Scanning an array: what each element sees as the beam is steered, its
// active reflection coefficient and its active impedance, for the two
// ways an array is driven (docs/array.md, "Scanning").
//
// Time dependence e^{+jwt}. A direction (theta, phi), theta from the
// array's normal and phi from the x axis of its positions, gives element
// n at (x_n, y_n) the excitation w_n exp(-j k (u x_n + v y_n)),
// u = sin(theta) cos(phi), v = sin(theta) sin(phi), w_n its taper weight:
// the beam points there.
//
// Port m is element m, referred to R_m: one real resistance z0 for all,
// or the conjugate of its own self impedance (conj(Z_mm) of a dipole, 1/G
// of a patch), with which an element alone is matched. With the power
// waves a_m = (V_m + R_m I_m) / (2 sqrt(Re R_m)),
// b_m = (V_m - conj(R_m) I_m) / (2 sqrt(Re R_m)):
// - Drive::IMPOSED: the excitation is imposed as the port currents of
//   dipoles (or the port voltages of patches): the active impedance
//   Z_m = sum_n Z_mn I_n / I_m (or admittance Y_m = sum_n Y_mn V_n / V_m),
//   and Gamma_m = (Z_m - conj(R_m)) / (Z_m + R_m). What an array of ideal
//   current (voltage) sources sees, and the infinite array's element.
// - Drive::GENERATORS: generators of internal impedance R_m send in the
//   waves a_n = the excitation; Gamma_m = sum_n S_mn a_n / a_m with the
//   power-wave S of those references. What an array fed by amplifiers
//   through matched lines sees.
// The mismatch efficiency of the whole array is
// 1 - sum |b_m|^2 / sum |a_m|^2.
//
// Patches with a polarization other than 0 are scanned at their feeds:
// port m is the feed of element m's polarization network, the matrix is
// Y' of those feeds (Array::matrix, formed whole from the 2N-port of the
// modes), the imposed drive sets the feed voltages, and the conjugate
// reference is 1/G of the modes, as for Array::s.
#pragma once

#include <cmath>
#include <complex>
#include <limits>
#include <span>
#include <vector>

#include "array.h"

namespace mc {

struct Direction {
  double theta_deg = 0.0;  // from the array's normal, -90 to 90
  double phi_deg = 0.0;    // from the x axis of the positions
};

// theta_deg at one phi; and every (theta, phi) of two lists, theta the
// faster.
std::vector<Direction> theta_sweep(const std::vector<double>& theta_deg, double phi_deg);
std::vector<Direction> direction_grid(const std::vector<double>& theta_deg,
                                      const std::vector<double>& phi_deg);

// An amplitude taper, laid on a grid as the product of an x taper along
// its rows and a y taper along its columns, each over the aperture of its
// N cells (p = 2 x / L from -1 to 1, L = N times the spacing).
struct Taper {
  enum class Kind { UNIFORM, COSINE, TAYLOR };
  Kind kind = Kind::UNIFORM;
  // Cosine on a pedestal: P + (1 - P) cos(pi p / 2), P = 10^(dB / 20) at
  // the edges of the aperture; at most 0 dB.
  double pedestal_db = -10.0;
  // Taylor: nbar nearly equal side lobes (1 to 100) at sidelobe_db, below
  // the uniform aperture's -13.26 dB (down to -200 dB).
  int nbar = 4;
  double sidelobe_db = -30.0;
};

enum class Drive { IMPOSED, GENERATORS };

// How the imposed drive forms sum_n Z_mn I_n: AUTO takes FFT on a grid in
// a build with FFTW, DIRECT on a grid without, the matrix on a list and
// for polarized patches. FFT and DIRECT (grids of dipoles or of linearly
// polarized patches) form no N x N matrix; the generators always do.
enum class ScanProduct { AUTO, MATRIX, DIRECT, FFT };

struct ScanRequest {
  std::vector<Direction> directions;
  Taper taper;
  // Instead of the taper: one weight for each element, finite and not 0.
  std::vector<double> weights;
  Drive drive = Drive::GENERATORS;
  Reference reference{50.0, true};  // the conjugate reference unless set
  std::size_t frequency = 0;        // the number of the element's frequency
  ScanProduct product = ScanProduct::AUTO;
};

// What each element sees in each direction, entry d * elements + m.
struct ScanResult {
  int directions = 0, elements = 0;
  bool impedance = true;  // active holds Z_m (ohm) of dipoles, or Y_m (S) of patches
  double frequency_ghz = 0.0;
  Drive drive = Drive::GENERATORS;
  std::vector<Direction> direction;
  std::vector<double> weights;                  // of the elements
  std::vector<std::complex<double>> reference;  // R_m, ohm
  std::vector<std::complex<double>> gamma;      // b_m / a_m
  std::vector<std::complex<double>> active;     // Z_m or Y_m
  std::vector<double> efficiency;               // of the array, per direction

  std::size_t at(int d, int m) const {
    return static_cast<std::size_t>(d) * static_cast<std::size_t>(elements) +
           static_cast<std::size_t>(m);
  }
  // |Gamma| in dB, 20 log10 |Gamma|.
  double gamma_db(int d, int m) const { return 20.0 * std::log10(std::abs(gamma[at(d, m)])); }
  // The active VSWR (1 + |Gamma|) / (1 - |Gamma|); infinite from |Gamma| = 1
  // on (an element that takes no power, or gives it back).
  double vswr(int d, int m) const {
    const double g = std::abs(gamma[at(d, m)]);
    return g < 1.0 ? (1.0 + g) / (1.0 - g) : std::numeric_limits<double>::infinity();
  }
};

// The weights the taper gives this array's elements (the largest 1);
// std::invalid_argument for a cosine or Taylor taper on a list of
// positions, or parameters out of range.
std::vector<double> taper_weights(const Array& a, const Taper& t);

// The scan of the array. The second form takes the array's matrix at that
// frequency (Array::matrix) instead of computing it again.
// std::invalid_argument for a request out of range (it names the value),
// std::runtime_error when the generators' system is singular.
ScanResult scan(const Array& a, const ScanRequest& r, int threads = 0);
ScanResult scan(const Array& a, const ScanRequest& r, std::span<const complex> matrix,
                int threads = 0);

// True when this build forms the grid's product by FFT.
bool scan_fft_available();

}  // namespace mc
