#include "array/excitation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace array {

namespace {

constexpr double PI = std::numbers::pi;

double taper_at(const Taper& t, double p) {
  switch (t.kind) {
    case TaperKind::UNIFORM:
      return 1.0;
    case TaperKind::COSINE: {
      const double P = std::pow(10.0, t.pedestal_db / 20.0);
      return P + (1.0 - P) * std::cos(0.5 * PI * p);
    }
    case TaperKind::TAYLOR:
      return taylor(p, t.nbar, t.sidelobe_db);
  }
  return 1.0;
}

void scale_to_largest(std::vector<double>& w) {
  double top = 0.0;
  for (double v : w) top = std::max(top, std::fabs(v));
  if (top > 0.0) {
    for (double& v : w) v /= top;
  }
}

}  // namespace

double taylor(double p, int nbar, double sidelobe_db) {
  // The pattern's first nbar - 1 zeros moved from the integers to
  // sigma sqrt(A^2 + (n - 1/2)^2), A = acosh(R) / pi for the voltage
  // ratio R of beam to side lobe; sigma joins them to the zeros n >= nbar
  // of the uniform aperture.
  const double R = std::pow(10.0, -sidelobe_db / 20.0);
  const double A = std::acosh(R) / PI;
  const double sigma2 = nbar * nbar / (A * A + (nbar - 0.5) * (nbar - 0.5));
  double g = 1.0;
  for (int m = 1; m < nbar; ++m) {
    // The distribution's Fourier coefficient is the pattern at the integer
    // m, 2 F(m) in the pattern's own normalisation.
    double num = 1.0, den = 1.0;
    for (int n = 1; n < nbar; ++n) {
      num *= 1.0 - m * m / (sigma2 * (A * A + (n - 0.5) * (n - 0.5)));
      if (n != m) den *= 1.0 - static_cast<double>(m * m) / (n * n);
    }
    const double sign = (m % 2 == 1) ? 1.0 : -1.0;
    g += sign * num / den * std::cos(m * PI * p);
  }
  return g;
}

std::vector<double> line_taper(const Taper& t, int N) {
  std::vector<double> w(static_cast<std::size_t>(std::max(N, 0)));
  for (int i = 0; i < N; ++i) w[i] = taper_at(t, static_cast<double>(2 * i + 1 - N) / N);
  scale_to_largest(w);
  return w;
}

std::vector<double> taper_weights(const Layout& l, const Taper& t) {
  const int N = l.size();
  if (t.kind == TaperKind::UNIFORM) return std::vector<double>(static_cast<std::size_t>(N), 1.0);
  if (!l.is_grid()) {
    throw std::invalid_argument(
        "a cosine or Taylor taper is laid on the rows and columns of a grid; a list of positions "
        "takes weights, one for each element");
  }
  const std::vector<double> wx = line_taper(t, l.nx()), wy = line_taper(t, l.ny());
  std::vector<double> w(static_cast<std::size_t>(N));
  for (int j = 0; j < l.ny(); ++j) {
    for (int i = 0; i < l.nx(); ++i) w[i + l.nx() * j] = wx[i] * wy[j];
  }
  return w;
}

void direction_cosines(double theta_deg, double phi_deg, double& u, double& v) {
  const double t = theta_deg * PI / 180.0, f = phi_deg * PI / 180.0;
  u = std::sin(t) * std::cos(f);
  v = std::sin(t) * std::sin(f);
}

void steering(const Layout& l, double k, double theta_deg, double phi_deg, const double* weight,
              zcplx* out) {
  double u, v;
  direction_cosines(theta_deg, phi_deg, u, v);
  const std::vector<Position>& p = l.positions();
  for (int n = 0; n < l.size(); ++n) {
    const double phase = -k * (u * p[n].x + v * p[n].y);
    out[n] = weight[n] * zcplx(std::cos(phase), std::sin(phase));
  }
}

}  // namespace array
