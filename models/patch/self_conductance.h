// Self-conductance of a patch from its own perimeter current: G = Re Y11,
// the self-reaction of the current that the mutual admittance integrates,
// so that the self term and the mutual term describe the same current.
//
// Re Y11 = -2 omega eps0 times the double integral around the contour of
// V . Im(Gd) . V', and the imaginary part of the free-space dyadic
//   Im Gd = -(k / 4 pi) [(j0(kR) - j1(kR) / kR) I + j2(kR) R^R^]
// is smooth (it tends to -(k / 6 pi) I as R -> 0), so the double integral is
// regular and Gauss-Legendre quadrature converges fast on every pair of
// smooth pieces of the contour.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace patch {

// A point of a contour (metres) and the real magnetic-current vector there.
struct ContourSample {
  std::array<double, 3> R{};
  std::array<double, 3> V{};
};

// One smooth piece of a closed contour: its length (metres) and the point
// and current at arc length s (0 .. length) from the piece's start. The
// current may jump from one piece to the next.
struct ContourPiece {
  double length = 0.0;
  std::function<ContourSample(double s)> at;
};

// Re Y11 (siemens) of the real current on the contour at f GHz, integrated
// in double precision until two quadrature orders agree to 1e-6. NaN when
// the integral does not settle, a piece's length is negative or not
// finite, or f is not finite and positive; a contour of more than
// MAX_CONTOUR_WAVELENGTHS wavelengths is refused (std::invalid_argument).
double contour_conductance(const std::vector<ContourPiece>& contour, double f);

// Longest contour that contour_conductance integrates, in wavelengths: the
// work grows with the square of the length.
inline constexpr double MAX_CONTOUR_WAVELENGTHS = 100.0;

// Longest side of a rectangular patch whose self-conductance is integrated,
// in wavelengths.
inline constexpr float MAX_SIDE_WAVELENGTHS = 20.0f;

// G of a rectangular patch of length L_cm along x and width W_cm along y at
// f GHz: Re Y11 of its linearly polarized (p = 0) perimeter current as
// RPPERM gives it. NaN for sizes or a frequency that are not finite and
// positive.
float rect_self_conductance(float L_cm, float W_cm, float f);

// "" when rect_self_conductance integrates this patch, otherwise why not
// (a side longer than MAX_SIDE_WAVELENGTHS). Sizes that are not finite are
// left to the caller's check of G.
std::string rect_self_conductance_problem(float L_cm, float W_cm, float f);

}  // namespace patch
