/*
 * Checks the input of an array calculation, builds the mc::Array from it and keeps the coupling
 * matrix that scans and the Touchstone text are made from. Exceptions from building, computing and
 * scanning are caught and recorded as Problems under an input's name. The constructor runs first,
 * then compute_matrix, which refuses to start once a problem is recorded; scan and touchstone use
 * the matrix it leaves.
 */
#include "web/arrays.h"

#include <cmath>
#include <stdexcept>

#include "core/checks.h"

namespace web {

namespace {

// mcarray's wavelength of a spacing in wavelengths: 0.2997925 / f metres,
// f in GHz.
constexpr double WAVELENGTH_GHZ_M = 0.2997925;

void note(Problems& out, const std::string& field, const std::string& what,
          const std::string& problem) {
  if (!problem.empty()) out.emplace(field, "Invalid " + what + ": " + problem);
}

std::string side_problem(int n) {
  if (n >= 1 && n <= GRID_SIDE_MAX) return "";
  return "it must be from 1 to " + std::to_string(GRID_SIDE_MAX) + " (got " + std::to_string(n) +
         ")";
}

std::string finite_positive(double v) {
  if (std::isfinite(v) && v > 0.0) return "";
  return core::positive(static_cast<float>(v));
}

}  // namespace

mc::Element array_element(const ArrayElementInput& in) {
  switch (in.kind) {
    case Element::VEE: {
      mc::VeeElement e;
      e.length_m = in.length_m;
      e.diameter_m = in.diameter_m;
      e.tilt_deg = in.tilt_deg;
      e.frequencies_ghz = {in.frequency};
      e.self_points = in.self_points;
      e.mutual_points = in.mutual_points;
      e.ground = in.ground;
      return e;
    }
    case Element::RECT:
      return mc::RectElement{in.size_m[0], in.size_m[1], in.frequency, in.points, in.polarization};
    case Element::SQUARE:
      return mc::SquareElement{in.size_m[0], in.frequency, in.points, in.polarization};
    case Element::DISC:
      // Leaves the switch for the return below it, so that every path through the function returns
      // an element.
      break;
  }
  return mc::DiscElement{in.size_m[0], in.frequency, in.points, in.polarization};
}

mc::Grid array_grid(const ArrayElementInput& in, const GridInput& g) {
  mc::Grid out;
  out.nx = g.nx;
  out.ny = g.ny;
  // At 10 GHz the wavelength is 0.02998 m, so a spacing of 0.5 wavelengths becomes 0.01499 m.
  const double lambda = WAVELENGTH_GHZ_M / in.frequency;
  out.dx_m = g.in_wavelengths ? g.dx * lambda : g.dx;
  out.dy_m = g.in_wavelengths ? g.dy * lambda : g.dy;
  if (in.kind == Element::VEE && in.ground) out.height_m = in.height_m;
  return out;
}

Problems grid_problems(const GridInput& g) {
  Problems out;
  note(out, "nx", "grid size", side_problem(g.nx));
  note(out, "ny", "grid size", side_problem(g.ny));
  note(out, "dx", "spacing", finite_positive(g.dx));
  note(out, "dy", "spacing", finite_positive(g.dy));
  return out;
}

Problems scan_problems(const ScanInput& s) {
  Problems out;
  if (!(std::isfinite(s.phi_deg) && std::abs(s.phi_deg) <= 360.0)) {
    note(out, "phi", "plane of the scan", "it must be from -360 to 360 degrees");
  }
  // A conjugate reference skips the check, so z0 may then hold anything without being reported.
  if (!s.conjugate) note(out, "z0", "reference", finite_positive(s.z0_ohm));
  return out;
}

ArrayModel::ArrayModel(const ArrayElementInput& in, const GridInput& g) : nx_(g.nx), ny_(g.ny) {
  try {
    array_ = std::make_unique<mc::Array>(array_element(in), array_grid(in, g));
  } catch (const mc::LayoutError& e) {
    note(problems_, "dx", "spacing", e.what());
    return;
  } catch (const std::exception& e) {
    problems_.emplace("array", e.what());
    return;
  }
  try {
    // The result is not used here: the call brings out a failure of the self terms early, where it
    // can be put down to the element's own input instead of the spacing.
    array_->self_terms(0, 1);
  } catch (const std::exception& e) {
    problems_.emplace(in.kind == Element::VEE ? "selfPoints" : "frequency", e.what());
  }
}

bool ArrayModel::compute_matrix(const std::function<void()>& advance) {
  if (!problems_.empty() || !array_) return false;
  try {
    // A throw leaves matrix_ as it was, and the problem recorded below makes later calls return
    // false at once.
    matrix_ = array_->matrix(0, 1, advance);
  } catch (const std::exception& e) {
    problems_.emplace("dx", e.what());
    return false;
  }
  return true;
}

mc::ScanResult ArrayModel::scan(const ScanInput& s, Problems& problems) const {
  // Without a computed matrix the result is empty and no problem is added.
  if (matrix_.empty()) return {};
  mc::ScanRequest r;
  std::vector<double> theta(90);
  // Whole degrees from 0 to 89; 90 itself is left out.
  for (int t = 0; t < 90; ++t) theta[static_cast<std::size_t>(t)] = t;
  r.directions = mc::theta_sweep(theta, s.phi_deg);
  r.drive = s.generators ? mc::Drive::GENERATORS : mc::Drive::IMPOSED;
  r.reference = {s.z0_ohm, s.conjugate};
  // The matrix is at hand: the imposed drive takes its product too.
  r.product = mc::ScanProduct::MATRIX;
  try {
    return mc::scan(*array_, r, matrix_, 1);
  } catch (const std::exception& e) {
    problems.emplace("z0", e.what());
  }
  return {};
}

std::string ArrayModel::touchstone(double z0_ohm) const {
  return array_->touchstone('S', z0_ohm, {matrix_}, {"written by the mutual coupling explorer"}, 1);
}

std::vector<int> ArrayModel::picks() const {
  // Elements are numbered along x first. A 5 x 4 grid gives 2 + 5 * 2 = 12 for the middle, then 2
  // in the first row and the corner 0; a 1 x 1 grid gives just 0, as add drops repeats.
  std::vector<int> p = {nx_ / 2 + nx_ * (ny_ / 2)};
  auto add = [&p](int m) {
    for (int q : p) {
      if (q == m) return;
    }
    p.push_back(m);
  };
  if (nx_ == 1 || ny_ == 1) {
    add(0);
  } else {
    add(nx_ / 2);
    add(0);
  }
  return p;
}

}  // namespace web
