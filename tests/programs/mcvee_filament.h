// Independent references for the mcvee tests, in double precision, for
// half-wave dipoles (lambda = 1 m, L = 0.5 m): the mutual impedance of two
// parallel dipoles from the exact field of a sinusoidal current filament,
// integrated by Simpson's rule, and the self impedance as the midpoint rule
// of the program samples it, from the closed-form field of a short current
// element.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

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

// The self impedance of a straight half-wave dipole along x of wire radius
// a, sampled as the program samples it: N current elements per arm at the
// midpoints of segments D = L / (2 N), each of moment sin(k (L/2 - s)) D,
// and the field taken at the same midpoints moved by a across the wire,
// Z = -sum over the test points of E_x sin(k (L/2 - s)) D (the feed current
// sin(k L/2) is 1). The field of an element p along x at distance r is
//   E_x = -j k eta exp(-j k r) / (4 pi r) p [A - B (x/r)^2],
//   A = 1 + 1/(j k r) - 1/(k r)^2,  B = 1 + 3/(j k r) - 3/(k r)^2.
inline std::complex<double> sampled_self(int N, double a) {
  using cd = std::complex<double>;
  const double k = 2 * PI, h = 0.25, eta = 0.2997925 * 400 * PI, D = h / N;
  std::vector<double> x(2 * N), m(2 * N);
  for (int i = 0; i < N; ++i) {
    const double s = (i + 0.5) * D;
    x[i] = s;
    x[N + i] = -s;
    m[i] = m[N + i] = std::sin(k * (h - s)) * D;  // arm B runs inward along -x: +x again
  }
  cd Z = 0;
  for (int t = 0; t < 2 * N; ++t) {
    cd E = 0;
    for (int e = 0; e < 2 * N; ++e) {
      const double dx = x[t] - x[e], r = std::hypot(dx, a), kr = k * r;
      const cd jkr(0, kr);
      const cd A = 1.0 + 1.0 / jkr - 1.0 / (kr * kr), B = 1.0 + 3.0 / jkr - 3.0 / (kr * kr);
      E += cd(0, -k * eta) * std::exp(cd(0, -kr)) / (4 * PI * r) * m[e] *
           (A - B * (dx / r) * (dx / r));
    }
    Z -= E * m[t];
  }
  return Z;
}

}  // namespace mcvee_reference
