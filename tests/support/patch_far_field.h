// The far field of the rectangular patch's linearly polarized perimeter
// current, in closed form and double precision, and what follows from it
// without the self-reaction: the self-conductance as radiated power, and the
// mutual admittance of two patches many wavelengths apart.
//
// The current (p = 0): edges x = +-a/2 carry (0, 1, 0); edges y = +-b/2
// carry (-+sin(pi x / a), 0, 0). Its vector pattern towards the unit vector
// u, N(u) = Int V e^{jk u.r} dl, is real:
//   N_x = 2 T(k u_x) sin(k u_y b / 2),
//   N_y = 2 b cos(k u_x a / 2) sinc(k u_y b / 2),
// with T(beta) = 2 Int_0^{a/2} sin(pi x / a) sin(beta x) dx
//             = beta a sinc((pi / a - |beta|) a / 2) / (pi / a + |beta|).
#pragma once

#include <cmath>
#include <complex>

namespace testsupport {

inline constexpr double FF_PI = 3.14159265358979323846;

inline double sinc(double z) { return std::fabs(z) < 1e-8 ? 1.0 - z * z / 6.0 : std::sin(z) / z; }

// N(u) of a patch a x b (metres) for the wave number k; u = (ux, uy, uz).
inline void rect_pattern(double a, double b, double k, double ux, double uy, double& Nx,
                         double& Ny) {
  const double alpha = FF_PI / a;
  const double beta = k * ux;
  const double T = beta * a * sinc((alpha - std::fabs(beta)) * a / 2) / (alpha + std::fabs(beta));
  Nx = 2 * T * std::sin(k * uy * b / 2);
  Ny = 2 * b * std::cos(k * ux * a / 2) * sinc(k * uy * b / 2);
}

// The self-conductance of a patch L_cm x W_cm at f GHz as the power it
// radiates. The magnetic current V lies on the ground plane; with its image
// the field above the plane is that of 2 V in free space, and the mutual
// admittance integrates that field against the second current. So for a
// unit voltage G = 2 P, P the power radiated into z > 0:
//   E = jk e^{-jkr} / (4 pi r) u x N(2V),  P = Int_{z>0} |E|^2 / (2 eta) r^2 dOmega,
// G = k^2 / (4 pi^2 eta) Int_{z>0} |N_perp(V)|^2 dOmega, eta = 376.73 ohm.
// Simpson's rule in theta, the trapezoid rule in phi (where the integrand is
// smooth and periodic).
inline double radiated_conductance(double L_cm, double W_cm, double f) {
  const double a = 0.01 * L_cm, b = 0.01 * W_cm;
  const double k = 2 * FF_PI * f / 0.2997925;
  const int NT = 600, NP = 720;
  const double ht = (FF_PI / 2) / NT, hp = 2 * FF_PI / NP;
  double total = 0;
  for (int i = 0; i <= NT; ++i) {
    const double th = i * ht;
    const double wt = (i == 0 || i == NT) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
    const double st = std::sin(th);
    double ring = 0;
    for (int j = 0; j < NP; ++j) {
      const double ph = j * hp;
      const double ux = st * std::cos(ph), uy = st * std::sin(ph);
      double Nx = 0, Ny = 0;
      rect_pattern(a, b, k, ux, uy, Nx, Ny);
      const double un = ux * Nx + uy * Ny;
      ring += Nx * Nx + Ny * Ny - un * un;
    }
    total += wt * st * ring * hp;
  }
  total *= ht / 3;
  return k * k / (4 * FF_PI * FF_PI * 376.73) * total;
}

// Y21 of two identical patches L_cm x W_cm at f GHz whose centres are D_cm
// apart along the in-plane direction at angle alpha (radians) from x, in the
// far-field limit: the dyadic tends to (I - u u) e^{-jkD} / (4 pi D) and the
// reaction splits into the two patterns, N(-u) = N(u):
//   Y21 = 2 j omega eps0 e^{-jkD} / (4 pi D) N(u) . (I - u u) . N(u).
inline std::complex<double> far_field_y21(double L_cm, double W_cm, double f, double D_cm,
                                          double alpha) {
  const double a = 0.01 * L_cm, b = 0.01 * W_cm, D = 0.01 * D_cm;
  const double k = 2 * FF_PI * f / 0.2997925;
  const double weps = 2 * FF_PI * f * 0.008854185;
  const double ux = std::cos(alpha), uy = std::sin(alpha);
  double Nx = 0, Ny = 0;
  rect_pattern(a, b, k, ux, uy, Nx, Ny);
  const double un = ux * Nx + uy * Ny;
  const double perp = Nx * Nx + Ny * Ny - un * un;
  return std::complex<double>(0, 2 * weps) * std::exp(std::complex<double>(0, -k * D)) /
         (4 * FF_PI * D) * perp;
}

}  // namespace testsupport
