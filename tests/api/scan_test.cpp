// The scan of the API: the two drives at the centre of 21 half-wave
// dipoles against the closed form of the induced-EMF model (Si/Ci mutual
// impedances, validation/closed_form.py, driven as validation/scan.py
// drives them), an element alone matched by the conjugate reference, the
// three ways of forming the imposed drive's product alike on a 16 x 16
// grid and the same bits on any threads, the mismatch efficiency by its
// definition, and the refusals.
#include "api/scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double F_GHZ = 0.2997925;  // a wavelength of 1 m

mc::Element half_wave() { return mc::VeeElement{0.5, 0.01, 0.0, {F_GHZ}, 250, 50, false}; }
mc::Element square() { return mc::SquareElement{0.35, F_GHZ, 11, 0.0}; }

mc::ScanRequest request(std::vector<mc::Direction> d, mc::Drive drive) {
  mc::ScanRequest r;
  r.directions = std::move(d);
  r.drive = drive;
  return r;
}

TEST(Scan, TheTwoDrivesDifferAtTheCentreOf21Dipoles) {
  // 21 dipoles side by side (H plane), 0.5 wavelength apart, each port
  // referred to the conjugate of its self impedance. The closed form gives
  // abs Gamma at the centre (theta 0, 30, 60 degrees): imposed currents
  // 0.30308, 0.19876, 0.24918; generators 0.31979, 0.18189, 0.28266.
  const mc::Array a(half_wave(), mc::Grid{1, 21, 0.0, 0.5});
  const std::vector<mc::Direction> d = mc::theta_sweep({0.0, 30.0, 60.0}, 90.0);
  const mc::ScanResult imposed = mc::scan(a, request(d, mc::Drive::IMPOSED), 2);
  const mc::ScanResult generators = mc::scan(a, request(d, mc::Drive::GENERATORS), 2);
  const double want_imposed[3] = {0.30308, 0.19876, 0.24918};
  const double want_generators[3] = {0.31979, 0.18189, 0.28266};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(std::abs(imposed.gamma[imposed.at(k, 10)]), want_imposed[k], 2e-3) << k;
    EXPECT_NEAR(std::abs(generators.gamma[generators.at(k, 10)]), want_generators[k], 2e-3) << k;
  }
  // At 60 degrees: the active impedance of the centre, 98.89 + j75.94 ohm
  // (currents) and 93.30 + j84.89 ohm (generators), within the model's
  // agreement with the closed form.
  EXPECT_LT(std::abs(imposed.active[imposed.at(2, 10)] - std::complex<double>(98.89, 75.94)), 0.1);
  EXPECT_LT(std::abs(generators.active[generators.at(2, 10)] - std::complex<double>(93.30, 84.89)),
            0.1);
  // The mismatch efficiency by its definition: with generators |a_m| is
  // the weight, |b_m| = |Gamma_m| |a_m|.
  for (int k = 0; k < 3; ++k) {
    double in = 0.0, out = 0.0;
    for (int m = 0; m < 21; ++m) {
      in += 1.0;
      out += std::norm(generators.gamma[generators.at(k, m)]);
    }
    EXPECT_NEAR(generators.efficiency[k], 1.0 - out / in, 1e-12);
  }
}

TEST(Scan, AnElementAloneIsMatchedByTheConjugateReference) {
  for (const mc::Element& e : {half_wave(), square()}) {
    const mc::Array one(e, mc::Grid{1, 1});
    for (mc::Drive drive : {mc::Drive::IMPOSED, mc::Drive::GENERATORS}) {
      const mc::ScanResult r = mc::scan(one, request(mc::theta_sweep({0, 45}, 0), drive), 1);
      EXPECT_LT(std::abs(r.gamma[0]), 1e-12);
      EXPECT_NEAR(r.efficiency[1], 1.0, 1e-12);
      EXPECT_NEAR(r.vswr(0, 0), 1.0, 1e-12);
    }
    // At 50 ohm the dipole is the plain (Z11 - 50) / (Z11 + 50).
    mc::ScanRequest r = request({{0, 0}}, mc::Drive::GENERATORS);
    r.reference = {50.0, false};
    const std::complex<double> self = one.self_terms(0, 1)[0];
    const std::complex<double> z = one.impedance() ? self : 1.0 / self;
    EXPECT_LT(std::abs(mc::scan(one, r, 1).gamma[0] - (z - 50.0) / (z + 50.0)), 1e-12);
  }
}

TEST(Scan, TheImposedDriveIsTheSameByMatrixDirectSumAndFft) {
  const mc::Array a(square(), mc::Grid{16, 16, 0.5, 0.5});
  mc::ScanRequest r = request(mc::direction_grid({0, 20, 40, 60}, {0, 45, 90}), mc::Drive::IMPOSED);
  r.taper = {mc::Taper::Kind::TAYLOR, 0.0, 4, -25.0};
  r.product = mc::ScanProduct::MATRIX;
  const mc::ScanResult M = mc::scan(a, r, 4);
  std::vector<mc::ScanProduct> others = {mc::ScanProduct::DIRECT};
  if (mc::scan_fft_available()) others.push_back(mc::ScanProduct::FFT);
  for (mc::ScanProduct p : others) {
    r.product = p;
    const mc::ScanResult x = mc::scan(a, r, 4), one = mc::scan(a, r, 1);
    for (std::size_t i = 0; i < M.active.size(); ++i) {
      EXPECT_LT(std::abs(x.active[i] - M.active[i]), 1e-5 * std::abs(M.active[i])) << i;
      EXPECT_LT(std::abs(x.gamma[i] - M.gamma[i]), 1e-5 * std::abs(M.gamma[i])) << i;
      EXPECT_EQ(x.gamma[i], one.gamma[i]) << "threads change the bits at " << i;
    }
  }
  if (!mc::scan_fft_available()) GTEST_SKIP() << "this build has no FFT: the direct sum alone";
}

TEST(Scan, PolarizedPatchesAreScannedAtTheirFeedsThroughTheirMatrix) {
  // Circularly polarized squares couple through the whole 2N-port of their
  // modes: the scan takes Y' of the feeds, with the imposed drive too, and
  // each feed referred to 1/G of its modes, as S of the array is.
  const mc::Array a(mc::SquareElement{0.35, F_GHZ, 11, -1.0}, mc::Grid{3, 3, 0.5, 0.45});
  const std::vector<mc::complex> Y = a.matrix(0, 2);
  const std::vector<std::complex<double>> S = a.s(Y, mc::Reference{50.0, true}, 2);
  const std::vector<mc::Direction> d = mc::direction_grid({0, 35}, {0, 60});
  const mc::ScanResult imposed = mc::scan(a, request(d, mc::Drive::IMPOSED), 2);
  const mc::ScanResult generators = mc::scan(a, request(d, mc::Drive::GENERATORS), 2);
  const double k = 2.0 * std::numbers::pi;  // a wavelength of 1 m
  const std::vector<mc::Position>& p = a.positions();
  for (int j = 0; j < static_cast<int>(d.size()); ++j) {
    const double t = d[j].theta_deg * std::numbers::pi / 180,
                 f = d[j].phi_deg * std::numbers::pi / 180;
    std::vector<std::complex<double>> x(9);
    for (int n = 0; n < 9; ++n) {
      x[n] = std::polar(1.0, -k * std::sin(t) * (std::cos(f) * p[n].x_m + std::sin(f) * p[n].y_m));
    }
    for (int m = 0; m < 9; ++m) {
      std::complex<double> yv, sa;
      for (int n = 0; n < 9; ++n) {
        yv += std::complex<double>(Y[m * 9 + n].real(), Y[m * 9 + n].imag()) * x[n];
        sa += S[m * 9 + n] * x[n];
      }
      const std::complex<double> want = yv / x[m];
      EXPECT_LT(std::abs(imposed.active[imposed.at(j, m)] - want), 1e-9 * std::abs(want)) << m;
      EXPECT_LT(std::abs(generators.gamma[generators.at(j, m)] - sa / x[m]), 1e-9) << m;
      // 1/G of the modes, not the feed's own Y'_mm.
      EXPECT_EQ(imposed.reference[m], 1.0 / a.self_terms(0, 1)[m].real());
    }
  }
  mc::ScanRequest r = request(d, mc::Drive::IMPOSED);
  r.product = mc::ScanProduct::DIRECT;
  try {
    mc::scan(a, r, 1);
    ADD_FAILURE() << "the sum over the offsets of polarized feeds is not refused";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("the whole 2N-port"), std::string::npos) << e.what();
  }
}

TEST(Scan, RefusesWhatItCannotScan) {
  const mc::Array grid(square(), mc::Grid{3, 3, 0.5, 0.5});
  const mc::Array list(square(), {{0, 0}, {0.5, 0}, {0, 0.6}});
  struct Case {
    const mc::Array* array;
    std::function<void(mc::ScanRequest&)> change;
    const char* says;
  };
  const std::vector<Case> cases = {
      {&grid, [](mc::ScanRequest& r) { r.directions.clear(); }, "at least one direction"},
      {&grid, [](mc::ScanRequest& r) { r.directions[0].theta_deg = 91; }, "-90 to 90"},
      {&grid, [](mc::ScanRequest& r) { r.directions[0].phi_deg = NAN; }, "invalid phi"},
      {&grid,
       [](mc::ScanRequest& r) {
         r.taper = {mc::Taper::Kind::COSINE, 3.0};
       },
       "at most 0"},
      {&grid,
       [](mc::ScanRequest& r) {
         r.taper = {mc::Taper::Kind::TAYLOR, 0, 0, -30};
       },
       "1 to 100"},
      {&grid,
       [](mc::ScanRequest& r) {
         r.taper = {mc::Taper::Kind::TAYLOR, 0, 4, -10};
       },
       "-13.26 dB"},
      {&list,
       [](mc::ScanRequest& r) {
         r.taper = {mc::Taper::Kind::TAYLOR, 0, 4, -30};
       },
       "takes weights"},
      {&list,
       [](mc::ScanRequest& r) {
         r.weights = {1, 2};
       },
       "one for each element (3)"},
      {&list,
       [](mc::ScanRequest& r) {
         r.weights = {1, 0, 1};
       },
       "element 2"},
      {&grid,
       [](mc::ScanRequest& r) {
         r.reference = {-5.0, false};
       },
       "greater than 0 ohm"},
      {&grid, [](mc::ScanRequest& r) { r.frequency = 1; }, "1 frequencies"},
      {&list,
       [](mc::ScanRequest& r) {
         r.drive = mc::Drive::IMPOSED;
         r.product = mc::ScanProduct::DIRECT;
       },
       "needs a grid"},
      {&grid, [](mc::ScanRequest& r) { r.product = mc::ScanProduct::DIRECT; },
       "solved from the matrix"},
  };
  for (const Case& c : cases) {
    mc::ScanRequest r = request({{10.0, 0.0}}, mc::Drive::GENERATORS);
    c.change(r);
    try {
      mc::scan(*c.array, r, 1);
      ADD_FAILURE() << "not refused: " << c.says;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  const std::vector<mc::complex> wrong(4);
  EXPECT_THROW(mc::scan(grid, request({{0, 0}}, mc::Drive::GENERATORS), wrong, 1),
               std::invalid_argument);
}

}  // namespace
