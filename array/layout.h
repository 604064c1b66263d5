// Where the elements of an array stand: a grid, or a list of positions.
//
// Positions are in metres, x and y in the plane of the array and z the
// height of a dipole's centre over ground. Elements are numbered from 0
// here (the files number them from 1). On a grid element i + nx j stands
// at x = i dx (+ the row offset on the odd rows j = 1, 3, ...), y = j dy.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "array/element.h"

namespace array {

struct Position {
  double x = 0.0, y = 0.0, z = 0.0;
};

class Layout {
 public:
  // nx x ny elements at spacings dx along x and dy along y, every odd row
  // shifted along x by `row_offset` (a triangular lattice), all at height z.
  static Layout grid(int nx, int ny, double dx, double dy, double row_offset, double z);
  // Elements at the given positions, each one's axis turned by `orientation`
  // radians from the x axis (all alike).
  static Layout list(std::vector<Position> positions, double orientation = 0.0);

  int size() const { return static_cast<int>(positions_.size()); }
  const std::vector<Position>& positions() const { return positions_; }
  bool is_grid() const { return nx_ > 0; }
  int nx() const { return nx_; }
  int ny() const { return ny_; }
  double orientation() const { return orientation_; }

  // The offset r_m - r_n (m) in the element's frame.
  void offset(int m, int n, double& dx, double& dy) const;

  // Grids: the index of the offset of (m, n) in 0 .. lattice_offsets()-1,
  // the same for every pair a translation of the grid carries onto
  // another, and the offset of an index.
  int lattice_offsets() const { return (2 * nx_ - 1) * (2 * ny_ - 1) * 3; }
  int lattice_index(int m, int n) const;
  // False for an index that no pair of the grid has.
  bool lattice_offset(int index, double& dx, double& dy) const;

 private:
  std::vector<Position> positions_;
  // The positions turned into the element's frame (the positions
  // themselves when the orientation is 0).
  std::vector<Position> frame_;
  double orientation_ = 0.0;
  int nx_ = 0, ny_ = 0;
  double dx_ = 0.0, dy_ = 0.0, row_offset_ = 0.0;
};

// Two elements that touch or overlap, numbered from 0, and the message that
// names both with their positions.
class LayoutError : public std::invalid_argument {
 public:
  LayoutError(int m, int n, const std::string& what) : std::invalid_argument(what), m(m), n(n) {}
  int m, n;
};

// Refuses (LayoutError) a layout in which two elements touch or overlap:
// the pair of lowest numbers, m < n, is named. Only pairs within the
// element's reach are looked at.
void check_apart(const Element& e, const Layout& l);

// The text of a position in messages: "(0.1, 0.25) m", with z over ground.
std::string position_text(const Position& p, bool with_height);

}  // namespace array
