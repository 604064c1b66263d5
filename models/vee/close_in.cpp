// The mutual impedance of two Vee dipoles whose wires come close.
#include "vee/close_in.h"

#include <cmath>
#include <complex>

#include "core/constants.h"

namespace mcvee {

namespace {

// param: wavenumber, half length, amplitude. The current runs along the
// arm's own direction.
field::ZVec arm_current(const field::Path& arm, double s) {
  double sn, cs;
  field::sin_cos_double(arm.param[0] * (arm.param[1] - s), sn, cs);
  const double I = arm.param[2] * sn;
  return {I * arm.axis[0], I * arm.axis[1], I * arm.axis[2]};
}

field::Path arm_path(const RVec& C, float L, const RVec& u, float k, double amplitude, bool image) {
  field::Path arm;
  arm.shape = field::Path::Shape::SEGMENT;
  const double z = image ? -1.0 : 1.0;
  arm.origin = {C[0], C[1], z * C[2]};
  const double n = std::sqrt((static_cast<double>(u[0]) * u[0] + static_cast<double>(u[1]) * u[1]) +
                             static_cast<double>(u[2]) * u[2]);
  arm.axis = {u[0] / n, u[1] / n, z * u[2] / n};
  arm.length = 0.5 * static_cast<double>(L);
  arm.current = arm_current;
  // The image's horizontal currents reverse and its vertical ones stay:
  // along its mirrored direction that is the opposite current.
  arm.param = {k, arm.length, image ? -amplitude : amplitude, 0.0, 0.0, 0.0};
  return arm;
}

}  // namespace

std::array<field::Path, 2> dipole_arms(const RVec& C, float L, const RVec& uA, const RVec& uB,
                                       float k, bool image) {
  return {arm_path(C, L, uA, k, 1.0, image), arm_path(C, L, uB, k, -1.0, image)};
}

bool wires_near(const RVec& C1, const RVec& C2, float L, const RVec& uA, const RVec& uB, int N,
                bool ground) {
  const double segment = static_cast<double>(L) / (2.0 * N);
  for (int image = 0; image <= (ground ? 1 : 0); ++image) {
    // Each dipole lies within L/2 of its centre: most separations need no
    // closer look.
    const double z = image == 1 ? -C2[2] : C2[2];
    const double centres =
        std::sqrt((static_cast<double>(C1[0]) - C2[0]) * (static_cast<double>(C1[0]) - C2[0]) +
                  (static_cast<double>(C1[1]) - C2[1]) * (static_cast<double>(C1[1]) - C2[1]) +
                  (C1[2] - z) * (C1[2] - z));
    if (centres - L >= NEAR_SEGMENTS * segment) continue;
    const std::array<field::Path, 2> one = dipole_arms(C1, L, uA, uB, 1.0f, false);
    const std::array<field::Path, 2> two = dipole_arms(C2, L, uA, uB, 1.0f, image == 1);
    for (const field::Path& a : one) {
      for (const field::Path& b : two) {
        if (field::path_distance(a, b) < NEAR_SEGMENTS * segment) return true;
      }
    }
  }
  return false;
}

cplx converged_mutual(const RVec& C1, const RVec& C2, float L, const RVec& uA, const RVec& uB,
                      float k, bool ground) {
  const std::array<field::Path, 2> test = dipole_arms(C1, L, uA, uB, k, false);
  std::complex<double> total = 0.0;
  for (int image = 0; image <= (ground ? 1 : 0); ++image) {
    for (const field::Path& source : dipole_arms(C2, L, uA, uB, k, image == 1)) {
      for (const field::Path& t : test) total += field::path_reaction(t, source, k);
    }
  }
  // E = -j k eta0 G J with the constants of the tables' field, and the
  // currents referred to the feeds.
  const double eta_k = static_cast<double>(core::C_M) * k * core::MU0_PER_PI * core::PI;
  double feed, unused;
  field::sin_cos_double(0.5 * static_cast<double>(k) * L, feed, unused);
  const std::complex<double> Z = -std::complex<double>(0.0, -eta_k) * total / (feed * feed);
  return {static_cast<float>(Z.real()), static_cast<float>(Z.imag())};
}

}  // namespace mcvee
