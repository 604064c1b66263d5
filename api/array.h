// Arrays of identical elements as a library: the coupling matrix of N
// elements, its S-parameters and Touchstone files, built on the pair models
// of the programs.
//
// The matrix is the mutual impedance matrix Z (dipoles, ohm) or admittance
// matrix Y (patches, S). Entry (m, n) is the term of element m against
// element n: Z_mn = V_m / I_n, Y_mn = I_m / V_n. The diagonal holds the self
// term (Z11 of each dipole at its height; G of a patch), the rest the pair
// call Pair::mutual at the offset r_m - r_n of the two elements. The matrix
// is exactly symmetric; pairs that translation, reciprocity and the
// element's mirror symmetries carry onto each other are computed once
// (docs/array.md).
//
// Patches with a polarization p /= 0 carry both of their linear modes: the
// array is a 2N-port of the modes, and each element is fed through a
// network that weights its modes (1, j p) / sqrt(2), as a 90 degree hybrid,
// its other port matched. Their matrix is Y at those N feeds: every entry,
// the diagonal too (no longer G), depends on every pair, so it is formed
// whole (a solve of the 2N-port), never block by block, and only
// translation and reciprocity are used. For two elements it is the
// two-port of the pair programs.
//
// What the pair models allow, and no more: dipoles are parallel, in free
// space all at one height, over ground each at its own height (a grid at
// one); patches are coplanar, oriented alike, with one polarization. A
// layout where two elements touch or overlap is refused, naming both.
//
// Units are in the names: metres, GHz, degrees, ohm. A value the programs'
// dialogues would refuse, or a layout the models cannot hold, is refused
// with std::invalid_argument. Every call may be made from several threads
// at once; `threads` is as in coupling.h, and the numbers do not depend on
// it.
#pragma once

#include <complex>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "coupling.h"

namespace mc {

// ---------------------------------------------------------------------------
// Elements: the parameters of the pair API.

struct VeeElement {
  double length_m = 0.0;    // resonant length
  double diameter_m = 0.0;  // wire diameter
  double tilt_deg = 0.0;    // the arms go down from the feed by this angle
  // One or more, increasing: one matrix each, self terms recomputed.
  std::vector<double> frequencies_ghz;
  int self_points = 0;    // points per arm in the self integrals
  int mutual_points = 0;  // points per arm in the mutual integrals
  bool ground = false;    // over a ground plane in z = 0
};

struct RectElement {
  double length_m = 0.0;  // effective length, along x (the E plane)
  double width_m = 0.0;   // non-resonant width
  double frequency_ghz = 0.0;
  int points = 0;             // points in each edge integral, 2 to 101
  double polarization = 0.0;  // 0 linear, -1 right-hand, +1 left-hand circular
};

struct SquareElement {
  double length_m = 0.0;  // resonant length
  double frequency_ghz = 0.0;
  int points = 0;
  double polarization = 0.0;
};

struct DiscElement {
  double radius_m = 0.0;  // effective radius
  double frequency_ghz = 0.0;
  int points = 0;  // points around the rim
  double polarization = 0.0;
};

using Element = std::variant<VeeElement, RectElement, SquareElement, DiscElement>;

// "vee", "rect", "square" or "disc".
const char* element_kind(const Element& e);

// ---------------------------------------------------------------------------
// The pair call at an offset.

// One element at one of its frequencies, checked. Element n, the source,
// stands at the origin; element m at the offset (dx, dy) = r_m - r_n, in the
// element's own frame (x along the dipole's wire, or the patch's resonant
// length). Heights are those of the centres over ground (dipoles over
// ground only; elsewhere they are ignored).
class Pair {
 public:
  explicit Pair(const Element& e, std::size_t frequency = 0);

  bool impedance() const;  // Z (ohm) of dipoles, or Y (S) of patches
  double frequency_ghz() const;
  // Z11 of a dipole centred at this height, or G of a patch.
  complex self_term(double height_m = 0.0) const;
  // Z_mn or Y_mn; NaN when the two elements touch or overlap, or the model
  // has no result there. For a polarized patch, Y21 of the pair alone
  // through both polarization networks, as the pair programs list it.
  complex mutual(double dx_m, double dy_m, double height_m_m = 0.0, double height_n_m = 0.0) const;

  struct State;  // opaque

 private:
  std::shared_ptr<const State> state_;
};

// ---------------------------------------------------------------------------
// Arrays.

// nx x ny elements, element i + nx j at (i dx + the row offset on odd rows
// j, j dy) in the element's frame, all at one height over ground.
struct Grid {
  int nx = 1, ny = 1;
  double dx_m = 0.0, dy_m = 0.0;
  double row_offset_m = 0.0;  // shift of the odd rows along x: a triangular lattice
  double height_m = 0.0;      // dipoles over ground
};

struct Position {
  double x_m = 0.0, y_m = 0.0;
  double z_m = 0.0;  // height of a dipole's centre over ground
};

// The reference of the ports for S: one real resistance for all, or each
// port referred to the conjugate of its element's own self impedance
// (conj(Z_mm) of a dipole, 1/G of a patch, 1/G of the modes of a polarized
// patch too), which gives the power-wave S whose |S21|^2 is the coupling
// the pair programs list.
struct Reference {
  double z0_ohm = 50.0;
  bool conjugate = false;
};

class Array {
 public:
  Array(const Element& e, const Grid& grid);
  // Positions in metres; each element's axis turned from x by its
  // orientation (degrees), which must be the same for all (empty: 0).
  Array(const Element& e, std::vector<Position> positions,
        const std::vector<double>& orientations_deg = {});

  int size() const;
  bool impedance() const;
  // Patches of a polarization other than 0: the matrix is formed whole.
  bool polarized() const;
  const Element& element() const;
  const std::vector<double>& frequencies_ghz() const;
  const std::vector<Position>& positions() const;
  // One line each for the element and the layout, as the files name them.
  std::string element_text() const;
  std::string layout_text() const;

  // The self term of each element at frequency number `frequency` (each
  // distinct height computed once): Z11, or G (of each mode of a polarized
  // patch, not the matrix's diagonal then); std::invalid_argument when one
  // cannot be used (a dipole's self resistance must be positive and
  // finite).
  std::vector<complex> self_terms(std::size_t frequency = 0, int threads = 0) const;
  // The N x N matrix at frequency number `frequency`, row-major, ohm or S.
  // `advance` is called from any thread for each piece of work done, of
  // work_pieces().
  std::vector<complex> matrix(std::size_t frequency = 0, int threads = 0,
                              const std::function<void()>& advance = {}) const;
  int work_pieces() const;
  // Rows r0 .. r1-1 and columns c0 .. c1-1 of that matrix, row-major, the
  // same bits: for filling it block by block elsewhere. Refused
  // (std::invalid_argument) for polarized patches.
  std::vector<complex> block(std::size_t frequency, int r0, int r1, int c0, int c1,
                             int threads = 0) const;

  // S of a matrix of this array (double precision, row-major).
  std::vector<std::complex<double>> s(std::span<const complex> matrix, const Reference& ref,
                                      int threads = 0) const;

  // The text of a Touchstone version 1.1 file of `parameter` ('S', or the
  // array's own 'Z' or 'Y') at every frequency, from matrices[k] at
  // frequencies_ghz()[k], referred to z0_ohm (Z and Y normalised to it).
  // Its comments name the element, the layout and the suite's version,
  // after those given.
  std::string touchstone(char parameter, double z0_ohm,
                         const std::vector<std::vector<complex>>& matrices,
                         const std::vector<std::string>& comments = {}, int threads = 0) const;
  // That text into a file (std::runtime_error when it cannot be written).
  void write_touchstone(const std::string& path, char parameter, double z0_ohm,
                        const std::vector<std::vector<complex>>& matrices,
                        const std::vector<std::string>& comments = {}, int threads = 0) const;

 private:
  struct State;
  std::shared_ptr<const State> state_;
  friend struct ArrayState;  // the scan's sources read the state (api/array_state.h)
};

// Two elements of a layout that touch or overlap, numbered from 0; the
// message names both and their positions.
class LayoutError : public std::invalid_argument {
 public:
  LayoutError(int m, int n, const std::string& what) : std::invalid_argument(what), m(m), n(n) {}
  int m, n;
};

// Any network data as a Touchstone version 1.1 text: data[k] is the
// ports x ports matrix (row-major, entry m * ports + n is N(m+1)(n+1)) at
// frequencies_ghz[k], in ohm or S for Z or Y; and that text into a file.
std::string touchstone(char parameter, double z0_ohm, const std::vector<double>& frequencies_ghz,
                       const std::vector<std::vector<std::complex<double>>>& data,
                       const std::vector<std::string>& comments = {});
void write_touchstone(const std::string& path, char parameter, double z0_ohm,
                      const std::vector<double>& frequencies_ghz,
                      const std::vector<std::vector<std::complex<double>>>& data,
                      const std::vector<std::string>& comments = {});

// The suite's version.
const char* suite_version();

}  // namespace mc
