// The mutual coupling of two identical antenna elements as a library: Vee
// dipoles, and rectangular, square and circular microstrip patches, swept
// along a radial line. These are the models of mcvee, mcrect, mcsqr and
// mccirc, and the programs compute their rows through the same code.
//
// Lengths and separations are in metres, frequencies in GHz, angles in
// degrees. The models compute in single precision, in their own units: the
// patches in centimetres, the dipoles in metres. Each value given here is
// first rounded to the nearest single-precision value in that unit (a patch
// size of 0.0306 m becomes the float nearest 3.06 cm). So "the same inputs"
// as a program run are the same single-precision values in the model's
// unit: a program run whose units are those of the model (cm for a patch,
// m for a dipole) and whose separations are given in those units has the
// same sizes and distances as the decimal numbers of its answers here; in
// wavelengths, or in other units, the program's distance is its own
// single-precision product (separation times the wavelength, or times the
// unit factor), and the same rows come out here for that product.
//
// No state is kept between calls, and every function may be called from
// several threads at once. A value that the programs' dialogues would
// refuse is refused with std::invalid_argument, in the dialogue's words.
// Each sweep runs on `threads` threads (0: every CPU the process may use);
// the numbers do not depend on the count.
//
// A caller that wants to be able to stop a long call (Ctrl-C) passes a
// `cancel` check: it is called now and then on the calling thread, between
// separations (and between the items of the self impedances), and when it
// returns true the call throws Cancelled once the separations in progress
// are done. A check may also throw: its exception ends the call.
#pragma once

#include <complex>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace mc {

using complex = std::complex<float>;

using Cancel = std::function<bool()>;

// What a call throws when its cancel check asks it to stop.
struct Cancelled : std::exception {
  const char* what() const noexcept override { return "the computation was cancelled"; }
};

// Why a separation has no result; its numbers are then NaN.
enum class Note {
  NONE,
  TOUCHING,              // the elements touch or overlap
  IMPEDANCE_NOT_FINITE,  // beyond what single precision can integrate
  COUPLING_NOT_FINITE,
  CLOSE_IN_TOO_LONG,  // wires close in, dipoles too long for the converged integral
};

// The text of a note, as the programs' listing rows have it ("" for NONE).
const char* note_text(Note n);

// ---------------------------------------------------------------------------
// Vee dipoles: two identical dipoles along x, their arms tilted down from
// the feed, in free space or over a ground plane in z = 0. Dipole 2 stands
// at the origin (at height2_m over ground), dipole 1 at the separation
// along the radial line (at height1_m).

struct VeePair {
  double length_m = 0.0;       // resonant length of each dipole
  double diameter_m = 0.0;     // wire diameter
  double tilt_deg = 0.0;       // the arms go down from the feed by this angle
  double frequency_ghz = 0.0;  //
  int self_points = 0;         // points per arm in the self integrals
  int mutual_points = 0;       // points per arm in the mutual integral
  bool ground = false;         // over a ground plane
  double height1_m = 0.0;      // centre heights over ground
  double height2_m = 0.0;
};

// One radial line of a Vee pair, a row per separation. A row without a
// result has a note and NaN values.
struct VeeSweep {
  complex z11, z22;  // self impedances, ohm
  std::vector<double> separations_m;
  std::vector<float> coupling_db;  // dipole 2 terminated in conj(z22), 1 driven through conj(z11)
  std::vector<complex> z21;        // mutual impedance, ohm
  std::vector<complex> z21_r11;    // Z21 / Re Z11
  std::vector<complex> zin;        // input impedance of dipole 1, ohm
  std::vector<Note> notes;
};

// A Vee pair set up once: its self impedances and the current table of
// dipole 2, kept in memory. Sweeps may run from several threads at once.
class VeeCoupling {
 public:
  explicit VeeCoupling(const VeePair& pair, int threads = 0, const Cancel& cancel = {});
  complex z11() const;
  complex z22() const;
  VeeSweep sweep(double angle_deg, std::span<const double> separations_m, int threads = 0,
                 const Cancel& cancel = {}) const;

 private:
  struct State;
  std::shared_ptr<const State> state_;
};

// Set-up and one sweep in one call.
VeeSweep vee(const VeePair& pair, double angle_deg, std::span<const double> separations_m,
             int threads = 0, const Cancel& cancel = {});

// ---------------------------------------------------------------------------
// Microstrip patches in the plane z = 0, the resonant length along x (the E
// plane); patch 1 at the origin, patch 2 at the separation along the line.

struct PatchLine {
  double angle_deg = 0.0;     // the radial line, from the x axis
  double polarization = 0.0;  // 0 linear, -1 right-hand, +1 left-hand circular
  int points = 0;             // points in each edge or rim integral, 2 to 101
};

// One radial line of a patch pair. A row without a result has a note and
// NaN values.
struct PatchSweep {
  float g = 0.0f;  // self-conductance G = Y11 of one patch, S
  std::vector<double> separations_m;
  std::vector<float> coupling_db;  // into a load G from a generator G
  std::vector<complex> y21;        // mutual admittance, S
  std::vector<complex> y21_y11;    // Y21 / Y11
  std::vector<Note> notes;
};

// G of a rectangle of effective length (along x) and non-resonant width, of
// a square of resonant length, of a disc of effective radius.
float rect_self_conductance(double length_m, double width_m, double frequency_ghz);
float square_self_conductance(double length_m, double frequency_ghz);
float disc_self_conductance(double radius_m, double frequency_ghz);

PatchSweep rect(double length_m, double width_m, double frequency_ghz, const PatchLine& line,
                std::span<const double> separations_m, int threads = 0, const Cancel& cancel = {});
PatchSweep square(double length_m, double frequency_ghz, const PatchLine& line,
                  std::span<const double> separations_m, int threads = 0,
                  const Cancel& cancel = {});
PatchSweep disc(double radius_m, double frequency_ghz, const PatchLine& line,
                std::span<const double> separations_m, int threads = 0, const Cancel& cancel = {});

}  // namespace mc
