// What drives the elements of a scanned array: the progressive phase of a
// scan direction, and the amplitude taper.
//
// Time dependence e^{+jwt}, as in every field of the models. A scan
// direction (theta, phi) from the normal of the array (z), phi from its x
// axis, gives element n at (x_n, y_n) the phase exp(-j k (u x_n + v y_n)),
// u = sin(theta) cos(phi), v = sin(theta) sin(phi): the fields of all
// elements then add in phase in that direction, where the beam points.
//
// Tapers are functions of a normalised coordinate p across the aperture,
// p = 2 x / L in [-1, 1]. A line of N elements a spacing d apart fills the
// aperture of N cells, L = N d, its elements at the cell centres
// p_i = (2 i + 1 - N) / N. On a grid the taper is separable: the weight of
// element (i, j) is the x taper at i times the y taper at j. Weights are
// scaled so that the largest is 1: the scan does not depend on the scale.
#pragma once

#include <complex>
#include <vector>

#include "array/layout.h"

namespace array {

using zcplx = std::complex<double>;

enum class TaperKind { UNIFORM, COSINE, TAYLOR };

struct Taper {
  TaperKind kind = TaperKind::UNIFORM;
  // Cosine on a pedestal: w(p) = P + (1 - P) cos(pi p / 2), the pedestal
  // P = 10^(pedestal_db / 20) at the edges of the aperture (dB, at most 0).
  double pedestal_db = 0.0;
  // Taylor's distribution of nbar nearly equal side lobes at sidelobe_db
  // (dB below the beam, below -13.26, the uniform aperture's).
  int nbar = 0;
  double sidelobe_db = 0.0;
};

// Taylor's line-source distribution at p in [-1, 1], 1 + sum over
// m < nbar of its Fourier coefficients times cos(m pi p): the pattern of
// the continuous aperture has nbar - 1 side lobes each side at
// sidelobe_db, then those of the uniform aperture.
double taylor(double p, int nbar, double sidelobe_db);

// The taper at the N cell centres of a line, the largest 1.
std::vector<double> line_taper(const Taper& t, int N);

// The weight of each element of a grid: the x taper along i times the y
// taper along j, the largest 1. A uniform taper gives 1 on any layout.
// std::invalid_argument for another taper on a list of positions, which
// has no cells to put it on.
std::vector<double> taper_weights(const Layout& l, const Taper& t);

// The direction cosines u, v of (theta, phi), degrees.
void direction_cosines(double theta_deg, double phi_deg, double& u, double& v);

// The excitation of each element for the direction: weight[n] times
// exp(-j k (u x_n + v y_n)), positions in metres in the array's frame, k
// in rad/m.
void steering(const Layout& l, double k, double theta_deg, double phi_deg, const double* weight,
              zcplx* out);

}  // namespace array
