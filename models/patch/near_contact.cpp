// The mutual admittance of patches whose outlines come close.
#include "patch/near_contact.h"

#include <algorithm>
#include <array>
#include <complex>

#include "core/constants.h"
#include "patch/kernel.h"

namespace patch {

namespace {

// The perimeter current of edge `tag` of the patch param[0] x param[1]
// with polarization param[2].
field::ZVec edge_current(const field::Path& e, double t) {
  std::array<double, 3> R;
  field::ZVec V;
  perimeter_current(t, e.param[0], e.param[1], R, V, e.tag, e.param[2]);
  return V;
}

// Mode param[3] of edge `tag` of the patch param[0] x param[1].
field::ZVec edge_mode_current(const field::Path& e, double t) {
  std::array<double, 3> R;
  field::ZVec V;
  perimeter_mode_current(t, e.param[0], e.param[1], R, V, e.tag, static_cast<int>(e.param[3]));
  return V;
}

}  // namespace

std::array<field::Path, 4> rect_mode_outline(double a, double b, double cx, double cy, int mode) {
  std::array<field::Path, 4> edges = rect_outline(a, b, cx, cy, 0.0);
  for (field::Path& e : edges) {
    e.current = edge_mode_current;
    e.param[3] = mode;
  }
  return edges;
}

std::array<field::Path, 4> rect_outline(double a, double b, double cx, double cy, double p) {
  std::array<field::Path, 4> edges;
  for (int k = 1; k <= 4; ++k) {
    field::Path& e = edges[k - 1];
    std::array<double, 3> R;
    field::ZVec V;
    perimeter_current(0.0, a, b, R, V, k, p);
    e.shape = field::Path::Shape::SEGMENT;
    e.origin = {R[0] + cx, R[1] + cy, 0.0};
    // Edges 1 and 3 run across the length (along y), 2 and 4 along it.
    const bool across = k == 1 || k == 3;
    e.axis = across ? field::DVec{0.0, 1.0, 0.0} : field::DVec{1.0, 0.0, 0.0};
    e.length = across ? b : a;
    e.current = edge_current;
    e.param = {a, b, p, 0.0, 0.0, 0.0};
    e.tag = k;
  }
  return edges;
}

bool outlines_near(std::span<const field::Path> one, std::span<const field::Path> two,
                   double spacing) {
  for (const field::Path& a : one) {
    for (const field::Path& b : two) {
      if (field::path_distance(a, b) < NEAR_SPACINGS * spacing) return true;
    }
  }
  return false;
}

field::cplx converged_mutual(std::span<const field::Path> src, std::span<const field::Path> obs,
                             float f) {
  // The wavenumber of the edge rules, to the bit; omega eps0 from the same
  // constants.
  const float lambda = core::C_M / f;
  const double k = 2.0f * core::PI / lambda;
  const double omega_eps0 = 2.0 * static_cast<double>(core::PI) * f * core::EPS0;
  std::complex<double> total = 0.0;
  for (const field::Path& o : obs) {
    for (const field::Path& s : src) total += field::path_reaction(o, s, k);
  }
  const std::complex<double> y = std::complex<double>(0.0, 2.0 * omega_eps0) * total;
  return {static_cast<float>(y.real()), static_cast<float>(y.imag())};
}

}  // namespace patch
