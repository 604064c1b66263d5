/*
 * Turns a scan request on an array into active reflections, active terms and efficiencies. scan()
 * first has setup_of check the request and gather the wavenumber, angles, weights and references;
 * compute then picks a product and runs the generators' or the imposed scan, and scan() packs the
 * results beside the inputs that gave them. Values out of range end the call through refuse,
 * before any product is formed. The frequency number is checked first, since later steps index by
 * it.
 */
#include "api/scan.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "api/array_state.h"
#include "api/values.h"
#include "array/dense.h"
#include "array/excitation.h"
#include "array/fill.h"
#include "array/grid_product.h"
#include "array/scan.h"
#include "core/scheduler.h"

namespace mc {

namespace {

using values::check_threads;
using values::refuse;
using zcplx = std::complex<double>;

// The wavelength of f GHz in metres, the decimal value in double precision
// (as the spacings in wavelengths take it).
constexpr double WAVELENGTH_GHZ_M = 0.2997925;

// to_chars writes the shortest digits that read back as the same double, whatever the locale. 32
// characters hold any double, so its error code needs no test; it writes no terminating zero,
// hence the end from r.ptr.
std::string number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Only the parameters of the chosen kind are checked and copied: a bad nbar in a cosine taper is
// ignored.
array::Taper taper_of(const Taper& t) {
  array::Taper a;
  switch (t.kind) {
    case Taper::Kind::UNIFORM:
      break;
    case Taper::Kind::COSINE:
      // Written as a negation so that NaN, which fails every comparison, is refused too; the
      // second test catches minus infinity.
      if (!(t.pedestal_db <= 0.0) || !std::isfinite(t.pedestal_db)) {
        refuse("pedestal",
               "it must be a finite level in dB, at most 0 (got " + number(t.pedestal_db) + ")");
      }
      a.kind = array::TaperKind::COSINE;
      a.pedestal_db = t.pedestal_db;
      break;
    case Taper::Kind::TAYLOR:
      if (t.nbar < 1 || t.nbar > 100) {
        refuse("nbar", "it must be an integer from 1 to 100 (got " + std::to_string(t.nbar) + ")");
      }
      // The upper bound is open and the lower one closed: -13.26 is refused, -200 is accepted, and
      // NaN fails both.
      if (!(t.sidelobe_db < -13.26 && t.sidelobe_db >= -200.0)) {
        refuse("side-lobe level",
               "it must lie below the uniform aperture's -13.26 dB and at or above -200 dB (got " +
                   number(t.sidelobe_db) + ")");
      }
      a.kind = array::TaperKind::TAYLOR;
      a.nbar = t.nbar;
      a.sidelobe_db = t.sidelobe_db;
      break;
  }
  return a;
}

void check_directions(const std::vector<Direction>& d) {
  if (d.empty()) refuse("directions", "a scan needs at least one direction");
  for (const Direction& x : d) {
    // Negative theta is allowed, and the negated test also refuses NaN. Phi below needs only to be
    // finite, as any number of turns is a valid angle.
    if (!(std::fabs(x.theta_deg) <= 90.0)) {
      refuse("theta", "it must lie from -90 to 90 degrees (got " + number(x.theta_deg) + ")");
    }
    if (!std::isfinite(x.phi_deg)) {
      refuse("phi", "it must be a finite angle in degrees (got " + number(x.phi_deg) + ")");
    }
  }
}

// Weights in the request win over its taper, which is then not even checked. They must match the
// elements in number and order; negative ones pass.
std::vector<double> weights_of(const ArrayState::State& st, const ScanRequest& r) {
  if (r.weights.empty()) {
    const array::Taper t = taper_of(r.taper);
    // A uniform taper needs no rows or columns, so it is accepted for a list of positions as well.
    if (t.kind != array::TaperKind::UNIFORM && !st.layout.is_grid()) {
      refuse("taper",
             "a cosine or Taylor taper is laid on the rows and columns of a grid; a list of "
             "positions takes weights, one for each element");
    }
    return array::taper_weights(st.layout, t);
  }
  if (r.weights.size() != st.positions.size()) {
    refuse("weights", "there must be one for each element (" + std::to_string(st.positions.size()) +
                          "), got " + std::to_string(r.weights.size()));
  }
  for (std::size_t m = 0; m < r.weights.size(); ++m) {
    // Each excitation is divided by later, as in Z_m = sum Z_mn I_n / I_m, so a zero weight would
    // leave that element without a result. The message numbers elements from 1.
    if (!std::isfinite(r.weights[m]) || r.weights[m] == 0.0) {
      refuse("weight of element " + std::to_string(m + 1),
             "it must be a finite number other than 0 (got " + number(r.weights[m]) +
                 "): an element that is not driven has no active reflection");
    }
  }
  return r.weights;
}

// R_m of each port, ohm.
std::vector<zcplx> references(const Array& a, const ScanRequest& r, int threads) {
  const std::size_t N = static_cast<std::size_t>(a.size());
  // Checked whatever the reference: a dipole's self resistance must be
  // positive and finite.
  const std::vector<complex> self = a.self_terms(r.frequency, threads);
  if (!r.reference.conjugate) {
    if (!(r.reference.z0_ohm > 0.0) || !std::isfinite(r.reference.z0_ohm)) {
      refuse("reference",
             "z0 must be greater than 0 ohm and finite (got " + number(r.reference.z0_ohm) + ")");
    }
    return std::vector<zcplx>(N, zcplx(r.reference.z0_ohm, 0.0));
  }
  std::vector<zcplx> R(N);
  for (std::size_t m = 0; m < N; ++m) {
    const zcplx s(self[m].real(), self[m].imag());
    // The self term is an impedance for dipoles, so 73 + 42j ohm gives 73 - 42j; for patches it is
    // an admittance, so 0.02 S gives 50 ohm. Both branches yield ohms.
    R[m] = a.impedance() ? std::conj(s) : 1.0 / s;
  }
  return R;
}

// Settles AUTO into a definite product and refuses an explicit choice that the array, the drive or
// the build can't serve. AUTO itself is never refused: it falls back to the matrix or the direct
// sum.
ScanProduct product_of(const ArrayState::State& st, const ScanRequest& r) {
  const bool grid = st.layout.is_grid();
  ScanProduct p = r.product;
  // Under this drive the grid's shape does not matter: AUTO and MATRIX both end as the matrix.
  if (r.drive == Drive::GENERATORS) {
    if (p == ScanProduct::DIRECT || p == ScanProduct::FFT) {
      refuse("product", "the generators' currents are solved from the matrix itself");
    }
    return ScanProduct::MATRIX;
  }
  // The feeds of polarized patches couple through the whole 2N-port of
  // their modes: their matrix is no convolution of the grid's offsets.
  const bool by_offsets = grid && !st.pairs.front()->e.polarized();
  if (p == ScanProduct::AUTO) {
    if (!by_offsets) return ScanProduct::MATRIX;
    return array::fft_available() ? ScanProduct::FFT : ScanProduct::DIRECT;
  }
  // Past this point the choice is explicit. The grid is tested before polarization, so a list of
  // positions gets the message about the grid.
  if (p != ScanProduct::MATRIX && !grid) {
    refuse("product", "the sum over the offsets, direct or by FFT, needs a grid");
  }
  if (p != ScanProduct::MATRIX && !by_offsets) {
    refuse("product",
           "the feeds of polarized patches couple through the whole 2N-port of their modes, so "
           "their matrix is no sum over the offsets; the scan takes the matrix itself");
  }
  if (p == ScanProduct::FFT && !array::fft_available()) {
    refuse("product", "this build has no FFT (FFTW); the direct sum needs none");
  }
  return p;
}

array::ScanSetup setup_of(const Array& a, const ScanRequest& r, int threads) {
  const ArrayState::State& st = ArrayState::of(a);
  // Must precede the indexing of st.frequencies below and the self terms taken in references.
  if (r.frequency >= st.frequencies.size()) {
    refuse("frequency", "the element has " + std::to_string(st.frequencies.size()) +
                            " frequencies, numbered from 0 (got " + std::to_string(r.frequency) +
                            ")");
  }
  check_directions(r.directions);
  array::ScanSetup s;
  s.impedance = a.impedance();
  // k = 2 pi / wavelength in radians per metre: 2.997925 GHz has a wavelength of 0.1 m, so k is
  // about 62.83.
  s.k = 2.0 * std::numbers::pi * st.frequencies[r.frequency] / WAVELENGTH_GHZ_M;
  for (const Direction& d : r.directions) {
    s.theta_deg.push_back(d.theta_deg);
    s.phi_deg.push_back(d.phi_deg);
  }
  s.weights = weights_of(st, r);
  s.reference = references(a, r, threads);
  return s;
}

// The matrix as given (checked), or computed.
std::vector<complex> matrix_of(const Array& a, const ScanRequest& r, std::span<const complex> given,
                               int threads) {
  // An empty span means that no matrix was given, which is how the shorter scan() asks for it to
  // be computed.
  if (given.empty()) return a.matrix(r.frequency, threads);
  const auto N = static_cast<std::size_t>(a.size());
  if (given.size() != N * N) {
    refuse("matrix", "it must be " + std::to_string(N) + " x " + std::to_string(N) +
                         " for this array (got " + std::to_string(given.size()) + " values)");
  }
  return std::vector<complex>(given.begin(), given.end());
}

array::ScanResult compute(const Array& a, const ScanRequest& r, std::span<const complex> given,
                          const array::ScanSetup& s, int threads) {
  const ArrayState::State& st = ArrayState::of(a);
  const ScanProduct p = product_of(st, r);
  core::Scheduler scheduler(threads);
  const std::unique_ptr<array::DenseAlgebra> algebra = array::dense_algebra(threads);
  if (r.drive == Drive::GENERATORS) {
    return array::scan_generators(matrix_of(a, r, given, threads), st.layout, s, *algebra,
                                  scheduler);
  }
  if (p == ScanProduct::MATRIX) {
    // M and the algebra are locals here, so both outlive the scan_imposed call that applies the
    // product.
    const std::vector<complex> M = matrix_of(a, r, given, threads);
    return array::scan_imposed(st.layout, s, array::matrix_product(M, a.size(), *algebra),
                               scheduler);
  }
  // This path never calls matrix_of: the offset table of the element at this frequency stands in
  // for the N x N matrix.
  const array::Element& e = st.pairs.at(r.frequency)->e;
  const std::unique_ptr<array::GridProduct> grid = array::grid_product(
      p == ScanProduct::FFT ? array::ProductKind::FFT : array::ProductKind::DIRECT, st.layout,
      array::offset_table(e, st.layout, scheduler));
  // The lambda holds grid and scheduler by reference, so it must not be kept beyond this call.
  return array::scan_imposed(
      st.layout, s,
      [&](const zcplx* x, zcplx* y, int count) { grid->apply(x, y, count, scheduler); }, scheduler);
}

}  // namespace

std::vector<Direction> theta_sweep(const std::vector<double>& theta_deg, double phi_deg) {
  std::vector<Direction> d;
  for (double t : theta_deg) d.push_back({t, phi_deg});
  return d;
}

// Theta {0, 10} with phi {0, 90} gives (0, 0), (10, 0), (0, 90), (10, 90). An empty list on either
// side gives no directions.
std::vector<Direction> direction_grid(const std::vector<double>& theta_deg,
                                      const std::vector<double>& phi_deg) {
  std::vector<Direction> d;
  for (double p : phi_deg) {
    for (double t : theta_deg) d.push_back({t, p});
  }
  return d;
}

// A request with no weights of its own sends weights_of down its taper branch, so the checks are
// those of a scan.
std::vector<double> taper_weights(const Array& a, const Taper& t) {
  ScanRequest r;
  r.taper = t;
  return weights_of(ArrayState::of(a), r);
}

bool scan_fft_available() { return array::fft_available(); }

ScanResult scan(const Array& a, const ScanRequest& r, int threads) {
  return scan(a, r, {}, threads);
}

ScanResult scan(const Array& a, const ScanRequest& r, std::span<const complex> matrix,
                int threads) {
  check_threads(threads);
  const array::ScanSetup s = setup_of(a, r, threads);
  array::ScanResult computed;
  // A FillError becomes the std::invalid_argument that callers are promised for bad input; the
  // std::runtime_error of a singular system passes through unchanged.
  try {
    computed = compute(a, r, matrix, s, threads);
  } catch (const array::FillError& e) {
    throw std::invalid_argument(e.what());
  }
  ScanResult out;
  out.directions = computed.directions;
  out.elements = computed.elements;
  out.impedance = a.impedance();
  out.frequency_ghz = a.frequencies_ghz().at(r.frequency);
  out.drive = r.drive;
  // Directions keep the request's order, so index d in gamma, active and efficiency refers to
  // direction[d].
  out.direction = r.directions;
  out.weights = s.weights;
  out.reference = s.reference;
  out.gamma = std::move(computed.gamma);
  out.active = std::move(computed.active);
  out.efficiency = std::move(computed.efficiency);
  return out;
}

}  // namespace mc
