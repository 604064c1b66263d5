// The arrays of the explorer page: a grid of one of the four elements,
// given by the answers of the pair page (web/pairs.h), its matrix, its scan
// and its Touchstone file, as mcarray computes and writes them. The array
// takes the element in metres and GHz, as mcarray's file has it: the page
// turns the answers typed in centimetres or millimetres into metres by
// their decimal text (3.06 cm is 3.06e-2 m), so that the same numbers in an
// mcarray file give the same array to the bit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/array.h"
#include "api/scan.h"
#include "web/pairs.h"

namespace web {

// The most elements along a side of the explorer's grids: the generators'
// solve grows as N^3 on one thread of a browser.
inline constexpr int GRID_SIDE_MAX = 32;

// The element of an array: the answers of the pair page as entered, in
// metres (double precision here, not the dialogues' single), and the
// radial line's polarization and points for patches.
struct ArrayElementInput {
  Element kind = Element::RECT;
  double size_m[2] = {0.0, 0.0};  // the patch's sizes
  double frequency = 0.0;         // GHz
  int points = 0;
  double polarization = 0.0;
  // Dipoles; the grid stands at height_m over ground.
  double length_m = 0.0, diameter_m = 0.0, tilt_deg = 0.0;
  int self_points = 0, mutual_points = 0;
  bool ground = false;
  double height_m = 0.0;
};

// nx x ny elements; the spacings in wavelengths, or in metres.
struct GridInput {
  int nx = 1, ny = 1;
  double dx = 0.0, dy = 0.0;
  bool in_wavelengths = true;
};

// What mcarray's [scan] table holds of a sweep in one plane: every theta
// from 0 to 89 degrees by 1 at phi, uniform weights, the drive and the
// reference ("conjugate", or a resistance in ohm).
struct ScanInput {
  double phi_deg = 0.0;
  bool generators = true;
  bool conjugate = true;
  double z0_ohm = 50.0;
};

// The element as the array API takes it; `frequency` of a dipole is its
// one frequency.
mc::Element array_element(const ArrayElementInput& in);
mc::Grid array_grid(const ArrayElementInput& in, const GridInput& g);

// The problems of the grid and the scan, by field, in the page's words
// (the element's are those of the pair page).
Problems grid_problems(const GridInput& g);
Problems scan_problems(const ScanInput& s);

// The element and the grid made into an array: its set-up problems
// (elements that touch, a self term that cannot be used) by field, none
// when the array exists.
class ArrayModel {
 public:
  ArrayModel(const ArrayElementInput& in, const GridInput& g);
  const Problems& problems() const { return problems_; }
  const mc::Array& array() const { return *array_; }
  int nx() const { return nx_; }
  int ny() const { return ny_; }

  // The matrix, `advance` called for each piece of work of pieces();
  // false with its problem in problems() when it cannot be formed.
  bool compute_matrix(const std::function<void()>& advance);
  int pieces() const { return array_ ? array_->work_pieces() : 0; }
  const std::vector<mc::complex>& matrix() const { return matrix_; }

  // The scan of the sweep, the matrix computed; an empty result with its
  // problem in `problems` when the scan cannot be made.
  mc::ScanResult scan(const ScanInput& s, Problems& problems) const;
  // The Touchstone text of S referred to z0_ohm, as mcarray writes it,
  // naming the explorer as its writer.
  std::string touchstone(double z0_ohm) const;

  // The centre, an edge and a corner element of the grid (a line: its
  // centre and an end), as mcarray's scan page picks them.
  std::vector<int> picks() const;

 private:
  Problems problems_;
  std::unique_ptr<mc::Array> array_;
  std::vector<mc::complex> matrix_;
  int nx_ = 1, ny_ = 1;
};

}  // namespace web
