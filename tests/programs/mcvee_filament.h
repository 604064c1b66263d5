// An independent reference for the mcvee tests: the mutual impedance of two
// parallel half-wave dipoles (lambda = 1 m) from the exact field of a
// sinusoidal current filament, integrated by Simpson's rule in double.
#pragma once

#include <cmath>
#include <complex>

namespace mcvee_reference {

inline constexpr double PI = 3.14159265358979323846;

// The test dipole is displaced by dx along the common axis and rho across it.
inline std::complex<double> filament_mutual(double dx, double rho) {
  using cd = std::complex<double>;
  const double k = 2 * PI, h = 0.25, eta = 0.2997925 * 400 * PI;
  // Field along the axis; the centre term drops out since cos(kh) = 0.
  auto Ex = [&](double x) {
    const double R1 = std::hypot(x - h, rho), R2 = std::hypot(x + h, rho);
    return cd(0, -eta / (4 * PI)) * (std::exp(cd(0, -k * R1)) / R1 + std::exp(cd(0, -k * R2)) / R2);
  };
  cd sum = 0;
  const int n = 2000;  // intervals per arm
  for (int arm = -1; arm <= 1; arm += 2) {
    for (int i = 0; i <= n; ++i) {
      const double s = h * i / n;
      const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
      sum += w * Ex(dx + arm * s) * std::sin(k * (h - s));
    }
  }
  return -sum * (h / n / 3);
}

}  // namespace mcvee_reference
