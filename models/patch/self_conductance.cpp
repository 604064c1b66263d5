// Self-conductance as the self-reaction of the perimeter current.
#include "patch/self_conductance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/constants.h"
#include "core/units.h"
#include "field/near.h"
#include "patch/kernel.h"

namespace patch {

namespace {

// Two quadrature orders must agree this closely; far below the 0.1 % that
// the coupling needs, and above the rounding of a current given in single
// precision.
constexpr double TOLERANCE = 1e-6;
constexpr int FIRST_ORDER = 8;
constexpr int LAST_ORDER = 64;

// Each piece is cut into parts of at most this many wavelengths, so that the
// quadrature order needed does not grow with the size of the contour.
constexpr double PART_WAVELENGTHS = 0.5;

// The two radial factors of Im Gd at x = kR:
//   A = j0(x) - j1(x) / x   (factor of I),
//   B = j2(x) / x^2         (factor of k^2 R R^T, so that R = 0 needs no
//                            direction).
// Near zero the closed forms cancel, so the power series is taken there.
void radial_factors(double x, double& A, double& B) {
  if (x < 1.0) {
    const double x2 = x * x;
    // t_m = (-1)^m x^2m / (2^m m! (2m+1)!!): the terms of j0; those of
    // j1 / x are t_m / (2m + 3), and of j2 / x^2, u_m with u_0 = 1/15.
    double t = 1.0, u = 1.0 / 15.0;
    A = 0.0;
    B = 0.0;
    for (int m = 0; m < 20; ++m) {
      A += t * (2.0 * m + 2.0) / (2.0 * m + 3.0);
      B += u;
      t *= -x2 / (2.0 * (m + 1) * (2.0 * m + 3.0));
      u *= -x2 / (2.0 * (m + 1) * (2.0 * m + 7.0));
      if (std::fabs(t) < 1e-18 && std::fabs(u) < 1e-18) break;
    }
    return;
  }
  const double s = std::sin(x), c = std::cos(x);
  const double j0 = s / x;
  const double j1 = s / (x * x) - c / x;
  const double j2 = (3.0 / (x * x * x) - 1.0 / x) * s - 3.0 * c / (x * x);
  A = j0 - j1 / x;
  B = j2 / (x * x);
}

struct Node {
  ContourSample q;
  double w;
};

// The contour's quadrature nodes for order n on every part of every piece.
std::vector<Node> nodes(const std::vector<ContourPiece>& contour, double lambda, int n) {
  std::vector<double> gx, gw;
  field::gauss_legendre_rule(n, gx, gw);
  std::vector<Node> out;
  for (const ContourPiece& piece : contour) {
    const int parts =
        std::max(1, static_cast<int>(std::ceil(piece.length / (PART_WAVELENGTHS * lambda))));
    const double part = piece.length / parts;
    for (int k = 0; k < parts; ++k) {
      for (int i = 0; i < n; ++i) {
        const double s = part * (k + 0.5 * (gx[i] + 1.0));
        out.push_back({piece.at(s), 0.5 * part * gw[i]});
      }
    }
  }
  return out;
}

// The double integral of V . [A I + B k^2 R R^T] . V' over the nodes; the
// kernel is symmetric, so each pair is taken once.
double reaction(const std::vector<Node>& pts, double k) {
  const double k2 = k * k;
  double total = 0.0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const ContourSample& a = pts[i].q;
    double row = 0.0;
    for (std::size_t j = 0; j <= i; ++j) {
      const ContourSample& b = pts[j].q;
      const double rx = a.R[0] - b.R[0], ry = a.R[1] - b.R[1], rz = a.R[2] - b.R[2];
      const double r = std::sqrt(rx * rx + ry * ry + rz * rz);
      double A = 0.0, B = 0.0;
      radial_factors(k * r, A, B);
      const double vv = a.V[0] * b.V[0] + a.V[1] * b.V[1] + a.V[2] * b.V[2];
      const double va = a.V[0] * rx + a.V[1] * ry + a.V[2] * rz;
      const double vb = b.V[0] * rx + b.V[1] * ry + b.V[2] * rz;
      const double term = pts[j].w * (A * vv + B * k2 * va * vb);
      row += (j == i) ? term : 2.0 * term;
    }
    total += pts[i].w * row;
  }
  return total;
}

}  // namespace

double contour_conductance(const std::vector<ContourPiece>& contour, double f) {
  const double lambda = static_cast<double>(core::C_M) / f;
  if (!(std::isfinite(lambda) && lambda > 0.0)) return NAN;
  double length = 0.0;
  for (const ContourPiece& piece : contour) {
    if (!(std::isfinite(piece.length) && piece.length >= 0.0)) return NAN;
    length += piece.length;
  }
  if (length > MAX_CONTOUR_WAVELENGTHS * lambda) {
    throw std::invalid_argument("contour_conductance: a contour of " +
                                std::to_string(length / lambda) +
                                " wavelengths was given; at most " +
                                std::to_string(MAX_CONTOUR_WAVELENGTHS) + " are integrated");
  }
  const double k = 2.0 * field::PI_D / lambda;
  const double omega_eps0 = 2.0 * field::PI_D * f * static_cast<double>(core::EPS0);
  // Re Y11 = -2 omega eps0 Int Int V . Im Gd . V' = (omega eps0 k / 2 pi) Int Int
  // V . [A I + B k^2 R R^T] . V'.
  const double scale = omega_eps0 * k / (2.0 * field::PI_D);
  double previous = scale * reaction(nodes(contour, lambda, FIRST_ORDER), k);
  for (int n = 2 * FIRST_ORDER; n <= LAST_ORDER; n *= 2) {
    const double G = scale * reaction(nodes(contour, lambda, n), k);
    if (std::fabs(G - previous) <= TOLERANCE * std::fabs(G)) return G;
    previous = G;
  }
  return NAN;
}

namespace {

bool finite_positive(float v) { return std::isfinite(v) && v > 0.0f; }

}  // namespace

float rect_self_conductance(float L_cm, float W_cm, float f) {
  if (!(finite_positive(L_cm) && finite_positive(W_cm) && finite_positive(f))) return NAN;
  const float a = core::cm_to_m(L_cm), b = core::cm_to_m(W_cm);
  std::vector<ContourPiece> contour;
  for (int k = 1; k <= 4; ++k) {
    // Edges 1 and 3 run across the length (along y), 2 and 4 along it.
    contour.push_back({(k % 2 == 1) ? b : a, [a, b, k](double s) {
                         RVec R;
                         CVec V;
                         RPPERM(static_cast<float>(s), a, b, R, V, k, 0.0f);
                         ContourSample q;
                         for (int i = 0; i < 3; ++i) {
                           q.R[i] = R[i];
                           q.V[i] = V[i].real();
                         }
                         return q;
                       }});
  }
  return static_cast<float>(contour_conductance(contour, f));
}

std::string rect_self_conductance_problem(float L_cm, float W_cm, float f) {
  const float lambda_cm = core::C_CM / f;
  const float l = L_cm / lambda_cm, w = W_cm / lambda_cm;
  if (!(std::isfinite(l) && std::isfinite(w))) return "";
  if (l <= MAX_SIDE_WAVELENGTHS && w <= MAX_SIDE_WAVELENGTHS) return "";
  char msg[200];
  std::snprintf(msg, sizeof msg,
                "the patch is %.4g by %.4g wavelengths; its self-conductance is integrated for "
                "sides of at most %.0f wavelengths",
                static_cast<double>(l), static_cast<double>(w),
                static_cast<double>(MAX_SIDE_WAVELENGTHS));
  return msg;
}

}  // namespace patch
