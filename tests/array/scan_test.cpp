// The scan's parts against independent forms: the tapers by the side lobes
// their patterns must have; the progressive phase by where the beam points;
// both drives by the definitions (the active impedance summed term by term,
// the generators' waves as S a with the S of the array's own S-parameter
// code), by what theory says of them (the same Gamma with no mutual terms,
// the even mode of a pair, no power made by a passive array); the grid's
// product without the matrix against the matrix itself, direct and by FFT,
// on square and triangular lattices and lines.
#include "array/scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "api/array.h"
#include "array/dense.h"
#include "array/excitation.h"
#include "array/fill.h"
#include "array/grid_product.h"
#include "array/sparams.h"

namespace {

using C = std::complex<double>;
using F = std::complex<float>;
constexpr double PI = std::numbers::pi;

// The highest side lobe (dB below the beam) of a line of weights half a
// wavelength apart, scanned to broadside: the array factor sampled finely
// in u, beyond its first null.
double side_lobe_db(const std::vector<double>& w) {
  const int N = static_cast<int>(w.size());
  auto af = [&](double u) {
    C s = 0.0;
    for (int n = 0; n < N; ++n) s += w[n] * std::polar(1.0, PI * u * n);
    return std::abs(s);
  };
  const double peak = af(0.0);
  double prev = peak, u = 0.0;
  const double du = 1e-4;
  while (af(u + du) < prev) {  // down the main beam to its first null
    u += du;
    prev = af(u);
  }
  double top = 0.0;
  for (; u < 1.0; u += du) top = std::max(top, af(u));
  return 20.0 * std::log10(top / peak);
}

TEST(Tapers, SideLobesAreThoseOfTheirDistributions) {
  // A line of 64 cells samples the continuous aperture closely: its side
  // lobes are those of the continuous distribution within a few tenths of
  // a dB. Uniform: -13.26 dB; cosine on no pedestal: -23.0 dB; Taylor: the
  // level asked for.
  struct Case {
    array::Taper taper;
    double sll_db, within_db;
  };
  const Case cases[] = {
      {{array::TaperKind::UNIFORM, 0, 0, 0}, -13.26, 0.05},
      {{array::TaperKind::COSINE, -300.0, 0, 0}, -23.0, 0.2},
      {{array::TaperKind::TAYLOR, 0, 5, -30.0}, -30.0, 0.3},
      {{array::TaperKind::TAYLOR, 0, 8, -40.0}, -40.0, 0.3},
  };
  for (const Case& c : cases) {
    const std::vector<double> w = array::line_taper(c.taper, 64);
    EXPECT_NEAR(side_lobe_db(w), c.sll_db, c.within_db) << static_cast<int>(c.taper.kind);
    EXPECT_DOUBLE_EQ(*std::max_element(w.begin(), w.end()), 1.0);
    for (int i = 0; i < 32; ++i) EXPECT_NEAR(w[i], w[63 - i], 1e-12);  // symmetric
  }
  // The pedestal is the taper at the edges of the aperture, half a cell
  // beyond the last elements, which stand cos(pi/2 (1 - 1/N)) = sin(pi / 2N)
  // of the way above it; the middle two cos(pi / 2N), scaled to 1.
  const double P = std::pow(10.0, -10.0 / 20.0);
  const std::vector<double> w = array::line_taper({array::TaperKind::COSINE, -10.0, 0, 0}, 8);
  EXPECT_NEAR(w[0], (P + (1 - P) * std::sin(PI / 16)) / (P + (1 - P) * std::cos(PI / 16)), 1e-12);
  EXPECT_NEAR(array::taylor(0.0, 1, -30.0), 1.0, 1e-15);  // nbar 1: uniform
}

TEST(Tapers, SeparableOnAGridAndRefusedOnAList) {
  const array::Layout g = array::Layout::grid(5, 3, 0.5, 0.6, 0.0, 0.0);
  const array::Taper t{array::TaperKind::TAYLOR, 0, 3, -25.0};
  const std::vector<double> w = array::taper_weights(g, t);
  const std::vector<double> wx = array::line_taper(t, 5), wy = array::line_taper(t, 3);
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(w[i + 5 * j], wx[i] * wy[j], 1e-15);
  }
  const array::Layout l = array::Layout::list({{0, 0, 0}, {1, 0, 0}});
  EXPECT_THROW(array::taper_weights(l, t), std::invalid_argument);
  EXPECT_EQ(array::taper_weights(l, {}), (std::vector<double>{1.0, 1.0}));
}

TEST(Steering, PutsTheBeamWhereAsked) {
  // A quarter wavelength along the beam at endfire lags by 90 degrees.
  const double k = 2 * PI;  // lambda = 1 m
  const array::Layout two = array::Layout::list({{0, 0, 0}, {0.25, 0, 0}});
  const double one[2] = {1.0, 1.0};
  C x[2];
  array::steering(two, k, 90.0, 0.0, one, x);
  EXPECT_NEAR(std::abs(x[0] - 1.0), 0.0, 1e-15);
  EXPECT_NEAR(std::abs(x[1] - C(0, -1)), 0.0, 1e-15);
  // Scattered elements: their fields, each with the far-field phase
  // exp(+j k r.(u, v)) of its position, add in phase in that direction.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> pos(-2.0, 2.0);
  std::vector<array::Position> p;
  for (int n = 0; n < 9; ++n) p.push_back({pos(rng), pos(rng), 0.0});
  const array::Layout l = array::Layout::list(p);
  const std::vector<double> w(9, 0.5);
  std::vector<C> e(9);
  array::steering(l, k, 35.0, 120.0, w.data(), e.data());
  const double u = std::sin(35 * PI / 180) * std::cos(120 * PI / 180);
  const double v = std::sin(35 * PI / 180) * std::sin(120 * PI / 180);
  C sum = 0.0;
  for (int n = 0; n < 9; ++n) sum += e[n] * std::polar(1.0, k * (u * p[n].x + v * p[n].y));
  EXPECT_NEAR(std::abs(sum - 4.5), 0.0, 1e-12);
}

// A scan setup of the layout: directions, uniform weights, one reference.
array::ScanSetup setup(const array::Layout& l, bool impedance, C R,
                       const std::vector<double>& thetas, double phi) {
  array::ScanSetup s;
  s.impedance = impedance;
  s.k = 2 * PI;
  s.theta_deg = thetas;
  s.phi_deg.assign(thetas.size(), phi);
  s.weights.assign(l.size(), 1.0);
  s.reference.assign(l.size(), R);
  return s;
}

array::ScanResult imposed(const std::vector<F>& M, const array::Layout& l,
                          const array::ScanSetup& s) {
  core::Scheduler threads(2);
  const auto algebra = array::lapack(2);
  return array::scan_imposed(l, s, array::matrix_product(M, l.size(), *algebra), threads);
}

array::ScanResult generators(const std::vector<F>& M, const array::Layout& l,
                             const array::ScanSetup& s) {
  core::Scheduler threads(2);
  return array::scan_generators(M, l, s, *array::lapack(2), threads);
}

TEST(Drives, WithoutMutualTermsBothGiveEachElementItsOwnGamma) {
  const array::Layout l = array::Layout::grid(2, 2, 0.5, 0.5, 0.0, 0.0);
  struct Case {
    bool impedance;
    std::vector<F> diagonal;
    C R;
  };
  const Case cases[] = {
      {true, {F(73, 42), F(80, -5), F(60, 10), F(73, 42)}, C(73, -42)},
      {true, {F(73, 42), F(80, -5), F(60, 10), F(73, 42)}, C(50, 0)},
      {false, {F(0.004f, 0.001f), F(0.003f, 0), F(0.002f, -0.002f), F(0.005f, 0)}, C(200, 0)},
  };
  for (const Case& c : cases) {
    std::vector<F> M(16, F(0));
    for (int m = 0; m < 4; ++m) M[5 * m] = c.diagonal[m];
    const array::ScanSetup s = setup(l, c.impedance, c.R, {0.0, 30.0, 60.0}, 45.0);
    for (const array::ScanResult& r : {imposed(M, l, s), generators(M, l, s)}) {
      for (int d = 0; d < 3; ++d) {
        for (int m = 0; m < 4; ++m) {
          const C own(c.diagonal[m]);
          const C Z = c.impedance ? own : 1.0 / own;
          EXPECT_LT(std::abs(r.gamma[4 * d + m] - (Z - std::conj(c.R)) / (Z + c.R)), 1e-12);
          EXPECT_LT(std::abs(r.active[4 * d + m] - own), 1e-12 * std::abs(own));
        }
      }
    }
  }
}

// A 3 x 4 grid of half-wave dipoles and a 4 x 3 grid of squares, their
// matrices from the pair models.
struct Fixture {
  array::Layout layout;
  std::vector<F> M;
  bool impedance;
  C R;  // the conjugate of the self term's impedance
};

Fixture dipoles() {
  const mc::Array a(mc::VeeElement{0.5, 0.01, 0.0, {0.2997925}, 100, 20, false},
                    mc::Grid{3, 4, 0.7, 0.5});
  const std::vector<F> M = a.matrix(0, 2);
  return {array::Layout::grid(3, 4, 0.7, 0.5, 0.0, 0.0), M, true, std::conj(C(M[0]))};
}

Fixture squares() {
  const mc::Array a(mc::SquareElement{0.35, 0.2997925, 11, 0.0}, mc::Grid{4, 3, 0.5, 0.5});
  const std::vector<F> M = a.matrix(0, 2);
  return {array::Layout::grid(4, 3, 0.5, 0.5, 0.0, 0.0), M, false, 1.0 / C(M[0])};
}

TEST(Drives, FollowTheirDefinitions) {
  for (const Fixture& f : {dipoles(), squares()}) {
    const int N = f.layout.size();
    const array::ScanSetup s = setup(f.layout, f.impedance, f.R, {0.0, 20.0, 55.0}, 30.0);
    core::Scheduler threads(1);
    const std::vector<C> x = array::excitations(f.layout, s, threads);
    const array::ScanResult a = imposed(f.M, f.layout, s), g = generators(f.M, f.layout, s);
    // The generators' reflected waves are S a (the array's power-wave S).
    const std::vector<C> S = array::s_parameters(f.M, N, f.impedance, s.reference, 2);
    for (int d = 0; d < 3; ++d) {
      for (int m = 0; m < N; ++m) {
        C sum = 0.0, b = 0.0;
        for (int n = 0; n < N; ++n) {
          sum += C(f.M[m * N + n]) * x[d * N + n];
          b += S[m * N + n] * x[d * N + n];
        }
        const C active = sum / x[d * N + m];
        EXPECT_LT(std::abs(a.active[d * N + m] - active), 1e-12 * std::abs(active));
        const C Z = f.impedance ? active : 1.0 / active;
        EXPECT_LT(std::abs(a.gamma[d * N + m] - (Z - std::conj(f.R)) / (Z + f.R)), 1e-12);
        EXPECT_LT(std::abs(g.gamma[d * N + m] - b / x[d * N + m]), 1e-10);
      }
    }
  }
}

TEST(Drives, AgreeOnAnEigenvectorAndMakeNoPower) {
  // Two equal coupled elements fed in phase (broadside, side by side): the
  // even mode, an eigenvector of Z, which either drive excites alike.
  const array::Layout pair = array::Layout::grid(1, 2, 0.0, 0.5, 0.0, 0.0);
  const F z(73.0f, 42.5f), m(-12.5f, -29.875f);
  const std::vector<F> Z2 = {z, m, m, z};
  const array::ScanSetup s = setup(pair, true, C(73, -42.5), {0.0}, 90.0);
  const C even = (C(z) + C(m) - C(73, 42.5)) / (C(z) + C(m) + C(73, -42.5));
  for (const array::ScanResult& r : {imposed(Z2, pair, s), generators(Z2, pair, s)}) {
    EXPECT_LT(std::abs(r.gamma[0] - even), 1e-12);
    EXPECT_LT(std::abs(r.active[1] - (C(z) + C(m))), 1e-12);
  }
  // Off it they differ, and the passive arrays take power whatever the
  // direction: sum |b|^2 <= sum |a|^2.
  for (const Fixture& f : {dipoles(), squares()}) {
    std::vector<double> thetas;
    for (int t = 0; t <= 90; t += 5) thetas.push_back(t);
    for (double phi : {0.0, 90.0}) {
      const array::ScanSetup t = setup(f.layout, f.impedance, f.R, thetas, phi);
      for (const array::ScanResult& r : {imposed(f.M, f.layout, t), generators(f.M, f.layout, t)}) {
        for (double e : r.efficiency) {
          EXPECT_GE(e, 0.0);
          EXPECT_LE(e, 1.0);
        }
      }
    }
  }
}

// The grid's matrix product three ways: the matrix, and the direct sum and
// the FFT of the offset table, read here off the matrix itself.
void expect_products_agree(const mc::Element& e, const mc::Grid& g) {
  const std::vector<F> M = mc::Array(e, g).matrix(0, 2);
  const array::Layout l = array::Layout::grid(g.nx, g.ny, g.dx_m, g.dy_m, g.row_offset_m, 0.0);
  const int N = l.size();
  std::vector<F> table(l.lattice_offsets(), F(NAN, NAN));
  for (int m = 0; m < N; ++m) {
    for (int n = 0; n < N; ++n) table[l.lattice_index(m, n)] = M[m * N + n];
  }
  std::mt19937 rng(7);
  std::normal_distribution<double> n01;
  std::vector<C> x(3 * N);
  for (C& v : x) v = {n01(rng), n01(rng)};
  std::vector<C> want(3 * N, 0.0);
  double largest = 0.0;
  for (int c = 0; c < 3; ++c) {
    for (int m = 0; m < N; ++m) {
      for (int n = 0; n < N; ++n) want[c * N + m] += C(M[m * N + n]) * x[c * N + n];
      largest = std::max(largest, std::abs(want[c * N + m]));
    }
  }
  std::vector<array::ProductKind> kinds = {array::ProductKind::DIRECT};
  if (array::fft_available()) kinds.push_back(array::ProductKind::FFT);
  core::Scheduler threads(3);
  for (array::ProductKind kind : kinds) {
    std::vector<C> y(3 * N);
    array::grid_product(kind, l, table)->apply(x.data(), y.data(), 3, threads);
    double worst = 0.0;
    for (int i = 0; i < 3 * N; ++i) worst = std::max(worst, std::abs(y[i] - want[i]));
    EXPECT_LT(worst / largest, 1e-12) << g.nx << " x " << g.ny << ", row offset " << g.row_offset_m
                                      << ", kind " << static_cast<int>(kind);
  }
}

TEST(GridProduct, DirectAndFftAreTheMatrixProduct) {
  const mc::Element sq = mc::SquareElement{0.35, 0.2997925, 11, 0.0};
  const mc::Element vee = mc::VeeElement{0.5, 0.01, 0.0, {0.2997925}, 100, 20, false};
  expect_products_agree(sq, {16, 16, 0.5, 0.5});
  expect_products_agree(sq, {7, 6, 0.5, 0.45, 0.25});  // a triangular lattice
  expect_products_agree(sq, {5, 2, 0.5, 0.45, 0.25});
  expect_products_agree(vee, {1, 21, 0.0, 0.5});  // lines along y and x
  expect_products_agree(vee, {9, 1, 0.7, 0.0});
  expect_products_agree(vee, {4, 3, 0.7, 0.5, 0.35});
  if (!array::fft_available()) GTEST_SKIP() << "this build has no FFT: the direct sum alone";
}

}  // namespace
