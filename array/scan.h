// What each element of an array sees as the beam scans: its active
// reflection coefficient and its active impedance (or admittance), for the
// two ways an array is driven.
//
// Port m is element m, referred to the impedance R_m (ohm), with the power
// waves a_m = (V_m + R_m I_m) / (2 sqrt(Re R_m)) and
// b_m = (V_m - conj(R_m) I_m) / (2 sqrt(Re R_m)), so that
// Gamma_m = b_m / a_m = (Z_m - conj(R_m)) / (Z_m + R_m), Z_m = V_m / I_m,
// and |a_m|^2 - |b_m|^2 is the power port m takes. For a real R_m that is
// the usual (Z_m - R_m) / (Z_m + R_m); for R_m = conj(Z_mm) an element
// alone is matched.
//
// - Imposed currents (dipoles, Z) or imposed voltages (patches, Y): the
//   excitation x is I (or V); the active impedance is
//   Z_m = sum_n Z_mn I_n / I_m, or the dual Y_m = sum_n Y_mn V_n / V_m.
// - Generators of internal impedance R_m with incident waves a = x:
//   (Z + R) I = 2 D a, D = diag(sqrt(Re R_m)), so b = a - D I = S a with S
//   the power-wave S; from Y, (Y + G) V = 2 D a with G = diag(1 / R_m),
//   D = diag(sqrt(G_m)) (real references), and b = D V - a.
// For the whole array, the mismatch efficiency 1 - sum |b|^2 / sum |a|^2.
//
// Results are indexed d * elements + m, direction d, element m.
#pragma once

#include <complex>
#include <functional>
#include <vector>

#include "array/dense.h"
#include "array/element.h"
#include "array/layout.h"
#include "core/scheduler.h"

namespace array {

using zcplx = std::complex<double>;

enum class Drive { IMPOSED, GENERATORS };

struct ScanSetup {
  bool impedance = true;  // the matrix is Z (ohm, dipoles), else Y (S, patches)
  double k = 0.0;         // the free-space wavenumber, rad/m
  // Direction d is (theta_deg[d], phi_deg[d]).
  std::vector<double> theta_deg, phi_deg;
  std::vector<double> weights;   // the taper, one for each element
  std::vector<zcplx> reference;  // R_m (ohm); real for an admittance matrix
  int directions() const { return static_cast<int>(theta_deg.size()); }
};

struct ScanResult {
  int directions = 0, elements = 0;
  std::vector<zcplx> gamma;        // b_m / a_m
  std::vector<zcplx> active;       // Z_m (ohm) of dipoles, Y_m (S) of patches
  std::vector<double> efficiency;  // 1 - sum |b|^2 / sum |a|^2, per direction
};

// The excitation of every direction: N values each, one after the other.
std::vector<zcplx> excitations(const Layout& l, const ScanSetup& s, core::Scheduler& threads);

// y = M x for `count` excitations of N values each.
using Product = std::function<void(const zcplx* x, zcplx* y, int count)>;

// M x with the N x N matrix (row-major, as fill() gives it), a block of
// rows at a time in double precision, so that the work space stays small
// beside M.
Product matrix_product(const std::vector<cplx>& M, int N, const DenseAlgebra& algebra);

// Imposed currents or voltages: one product for all directions.
ScanResult scan_imposed(const Layout& l, const ScanSetup& s, const Product& product,
                        core::Scheduler& threads);

// Generators: Z + R (or Y + G) formed from M, which is released, factored
// once and solved for all directions at once. std::runtime_error when it
// is singular.
ScanResult scan_generators(std::vector<cplx> M, const Layout& l, const ScanSetup& s,
                           const DenseAlgebra& algebra, core::Scheduler& threads);

}  // namespace array
