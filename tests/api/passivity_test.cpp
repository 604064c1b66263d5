// The listed couplings of patch pairs are those of a passive network: the
// scan into contact on every radial line, the 4-port of the linear modes
// behind it, the agreement far apart with the single reaction of the
// polarized currents, and the mirror symmetry of the two senses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <mutex>
#include <string>
#include <vector>

#include "api/engine.h"
#include "core/constants.h"
#include "core/scheduler.h"
#include "tests/support/four_port.h"
#include "tests/support/two_port.h"

namespace {

using mc::engine::PatchLine;
using mc::engine::PatchModel;
using patch::cplx;

constexpr double DEG = 0.01745329;

struct Pair {
  const char* name;
  const PatchModel& (*model)();
  mc::engine::Sizes cm;
  float f;
  int Nint;
  // The centre distance (cm) at which the outlines meet on the line phi.
  double (*contact)(const mc::engine::Sizes& cm, double phi_deg);
  // The edge gap that a centre distance beyond contact leaves, per cm.
  double (*gap_per_cm)(double phi_deg);
};

double box_contact(const mc::engine::Sizes& cm, double phi) {
  const double c = std::fabs(std::cos(phi * DEG)), s = std::fabs(std::sin(phi * DEG));
  return std::min(c > 0 ? cm[0] / c : 1e30, s > 0 ? cm[1] / s : 1e30);
}
double box_gap(double phi) {
  return std::max(std::fabs(std::cos(phi * DEG)), std::fabs(std::sin(phi * DEG)));
}
double square_contact(const mc::engine::Sizes& cm, double phi) {
  return box_contact({cm[0], cm[0]}, phi);
}
double disc_contact(const mc::engine::Sizes& cm, double) { return 2.0 * cm[0]; }
double disc_gap(double) { return 1.0; }

// The square of the fault (3.5 cm at 3 GHz, 21 points), the disc of the
// example, and the rectangle of the example.
const Pair SQUARE = {"square", mc::engine::square_model, {3.5f, 0.0f}, 3.0f,
                     21,       square_contact,           box_gap};
const Pair DISC = {"disc", mc::engine::disc_model, {2.42f, 0.0f}, 2.45f,
                   20,     disc_contact,           disc_gap};
const Pair RECTANGLE = {"rectangle", mc::engine::rect_model, {3.06f, 4.0f}, 4.8f, 21, box_contact,
                        box_gap};

PatchLine line_of(const Pair& pair, float phi, float p) {
  PatchLine s;
  s.cm = pair.cm;
  s.f = pair.f;
  s.G = pair.model().self_term(pair.cm, pair.f);
  s.phi = phi;
  s.p = p;
  s.Nint = pair.Nint;
  return s;
}

// The centre distance (cm) whose edges are gap_lambda wavelengths apart.
float distance_at_gap(const Pair& pair, double phi, double gap_lambda) {
  const double lambda = 29.97925 / pair.f;
  return static_cast<float>(pair.contact(pair.cm, phi) +
                            gap_lambda * lambda / pair.gap_per_cm(phi));
}

// ---------------------------------------------------------------------------
// The scan: radial lines from 0 to 90 degrees in steps of 5, into contact
// down to an edge gap of 1e-6 wavelength, finely near contact and coarsely
// beyond. A network that feeds the modes with weights w and is passive
// delivers at most abs(w)^2 = (1 + p^2) / 2 of the power: 0 dB for p = +1
// and -1, -4.08 dB for p = +0.5 and -0.5.

const double GAPS[] = {1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 0.1, 0.5};

// Each geometry's modes are formed once and reduced for every polarization,
// as patch_row reduces them (polarized_row). The rectangle has no second
// mode at its frequency: only its linear rows, patch_row's, are scanned
// (those of the square and the disc are the near-contact tests' of the
// models).
struct Geometry {
  const Pair* pair;
  float phi;
  double gap;
};

const float POLARIZATIONS[] = {1.0f, -1.0f, 0.5f, -0.5f};

TEST(Passivity, NoListedCouplingAboveWhatThePolarizationNetworkPasses) {
  std::vector<Geometry> geometries;
  for (const Pair* pair : {&SQUARE, &DISC, &RECTANGLE}) {
    for (int phi = 0; phi <= 90; phi += 5) {
      for (double gap : GAPS) geometries.push_back({pair, static_cast<float>(phi), gap});
    }
  }
  // rows[i][0] linear (the rectangle); rows[i][1 + k] POLARIZATIONS[k]
  // (the square and the disc).
  std::vector<std::array<mc::engine::PatchRow, 5>> rows(geometries.size());
  core::Scheduler threads;
  threads.run(static_cast<int>(geometries.size()), [&](int i) {
    const Geometry& g = geometries[i];
    const PatchModel& m = g.pair->model();
    const float d = distance_at_gap(*g.pair, g.phi, g.gap);
    if (g.pair == &RECTANGLE) {
      rows[i][0] = mc::engine::patch_row(m, line_of(*g.pair, g.phi, 0.0f), d);
      return;
    }
    // The position as patch_row forms it.
    const float x = d * std::cos(g.phi * core::DEG_TO_RAD);
    const float y = d * std::sin(g.phi * core::DEG_TO_RAD);
    const PatchLine s = line_of(*g.pair, g.phi, 1.0f);
    const patch::ModeMutuals M = m.modes(s.cm, s.G, s.f, x, y, s.Nint);
    for (int k = 0; k < 4; ++k) {
      rows[i][1 + k] = mc::engine::polarized_row(line_of(*g.pair, g.phi, POLARIZATIONS[k]), M);
    }
  });

  float highest_linear = -1e9f, highest_circular = -1e9f;
  for (std::size_t i = 0; i < geometries.size(); ++i) {
    const Geometry& g = geometries[i];
    const bool linear = g.pair == &RECTANGLE;
    for (int k = linear ? 0 : 1; k < (linear ? 1 : 5); ++k) {
      const float p = k == 0 ? 0.0f : POLARIZATIONS[k - 1];
      SCOPED_TRACE(std::string(g.pair->name) + ", phi " + std::to_string(g.phi) + ", p " +
                   std::to_string(p) + ", gap " + std::to_string(g.gap) + " wavelengths");
      const mc::engine::PatchRow& r = rows[i][k];
      ASSERT_EQ(r.note, mc::Note::NONE);
      const double weight = p == 0.0f ? 1.0 : (1.0 + p * p) / 2.0;
      EXPECT_LE(r.coupling, 20.0 * std::log10(weight) + 1e-4);
      (p == 0.0f ? highest_linear : highest_circular) =
          std::max(p == 0.0f ? highest_linear : highest_circular, r.coupling);
    }
  }
  // The scan reaches contact: strong coupling, linear and polarized.
  EXPECT_GT(highest_linear, -7.0f);
  EXPECT_GT(highest_circular, -16.0f);

  // The row of the fault, as the program lists it.
  const float d = distance_at_gap(SQUARE, 30.0, 1e-6);
  const PatchLine s = line_of(SQUARE, 30.0f, -1.0f);
  const mc::engine::PatchRow listed = mc::engine::patch_row(SQUARE.model(), s, d);
  const float x = d * std::cos(30.0f * core::DEG_TO_RAD),
              y = d * std::sin(30.0f * core::DEG_TO_RAD);
  EXPECT_EQ(
      listed.coupling,
      mc::engine::polarized_row(s, SQUARE.model().modes(s.cm, s.G, s.f, x, y, s.Nint)).coupling);
  EXPECT_LE(listed.coupling, 0.0f);
}

// ---------------------------------------------------------------------------
// The 4-port of the linear modes: mode 1 and mode 2 of each patch alone,
// each reaction formed both ways round (patch 1 as source, then patch 2),
// so that nothing of reciprocity is assumed. A passive 4-port has a
// Hermitian part with no negative eigenvalue; the models' integrals may
// miss that by their rounding only. The crossed-mode terms, mode 1 of one
// patch in the field of mode 2 of the other and the reverse, are equal:
// each mode's current is even under the point reflection through its
// patch's centre, and the reaction of two even currents takes the same
// value at (x, y) and (-x, -y). The integrals show it to their accuracy,
// which near contact is that of the converged double integral: its
// reactive part grows as the log of the gap, and below 1e-4 wavelength
// its error grows too (to about 1 % at 1e-6 wavelength, at the square's
// corners), while the real parts, and with them the Hermitian part, stay
// exact to single precision.

struct GapTolerance {
  double gap;      // wavelengths
  double crossed;  // abs(M12 - M21), and abs(M - reverse^T), / max abs(M)
};
const GapTolerance GUARD_GAPS[] = {{1e-6, 2e-2}, {1e-5, 1e-4}, {1e-4, 2e-6}, {0.5, 2e-6}};

TEST(Passivity, TheFourPortOfTheLinearModesIsPassive) {
  struct Case {
    const Pair* pair;
    float phi;
    GapTolerance at;
  };
  std::vector<Case> cases;
  for (const Pair* pair : {&SQUARE, &DISC}) {
    for (int phi = 0; phi <= 90; phi += 15) {
      for (const GapTolerance& t : GUARD_GAPS) cases.push_back({pair, static_cast<float>(phi), t});
    }
  }
  // The row of the fault: 30 degrees, edges 1e-5 cm apart.
  cases.push_back({&SQUARE, 30.0f, GUARD_GAPS[0]});

  std::vector<std::array<patch::ModeMutuals, 2>> M(cases.size());
  core::Scheduler threads;
  threads.run(static_cast<int>(cases.size()), [&](int i) {
    const Case& g = cases[i];
    const PatchModel& m = g.pair->model();
    const float d = distance_at_gap(*g.pair, g.phi, g.at.gap);
    const float x = d * std::cos(g.phi * 0.01745329f), y = d * std::sin(g.phi * 0.01745329f);
    const float G = m.self_term(g.pair->cm, g.pair->f);
    M[i][0] = m.modes(g.pair->cm, G, g.pair->f, x, y, g.pair->Nint);
    M[i][1] = m.modes(g.pair->cm, G, g.pair->f, -x, -y, g.pair->Nint);
  });

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& g = cases[i];
    SCOPED_TRACE(std::string(g.pair->name) + ", phi " + std::to_string(g.phi) + ", gap " +
                 std::to_string(g.at.gap) + " wavelengths");
    const double G = g.pair->model().self_term(g.pair->cm, g.pair->f);
    const std::array<double, 4> ev =
        testsupport::hermitian_part_eigenvalues(testsupport::four_port(M[i][0], M[i][1], G));
    EXPECT_GE(ev[0], -1e-6 * ev[3]);
    double scale = 0.0;
    for (const auto& row : M[i][0]) {
      for (cplx v : row) scale = std::max(scale, static_cast<double>(std::abs(v)));
    }
    const double tol = g.at.crossed * scale;
    EXPECT_LE(std::abs(M[i][0][0][1] - M[i][0][1][0]), tol);
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) EXPECT_LE(std::abs(M[i][0][a][b] - M[i][1][b][a]), tol);
    }
  }
}

// ---------------------------------------------------------------------------
// Far apart the two-port through the networks is, to first order in the
// coupling, the single reaction of the polarized currents that the
// programs used to reduce with G as its self term. With m = M / G, eps the
// largest singular value of m, w the weights and omega = abs(w)^2 =
// (1 + p^2) / 2:
//   S'21 = -2 w^T (4 I - m m^T)^-1 m w = -(mu + sum_k w^T (m m^T)^k m w / 4^k) / 2,
//   mu = w^T m w, so abs(S'21 + mu / 2) <= (omega / 2) eps^3 / (4 - eps^2);
//   the single reaction gives -2 mu / (4 - mu^2), and
//   abs(-2 mu / (4 - mu^2) + mu / 2) <= omega^3 eps^3 / (2 (4 - omega^2 eps^2)).
// The two transmissions differ by no more than the sum: third order.

double largest_singular_value(const patch::ModeMutuals& M, double G) {
  // The larger eigenvalue of m^H m, a Hermitian 2 x 2.
  std::complex<double> m[2][2];
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) m[i][j] = std::complex<double>(M[i][j].real(), M[i][j].imag()) / G;
  }
  const double a = std::norm(m[0][0]) + std::norm(m[1][0]);
  const double d = std::norm(m[0][1]) + std::norm(m[1][1]);
  const std::complex<double> b = std::conj(m[0][0]) * m[0][1] + std::conj(m[1][0]) * m[1][1];
  const double top = 0.5 * (a + d) + std::sqrt(0.25 * (a - d) * (a - d) + std::norm(b));
  return std::sqrt(top);
}

TEST(Passivity, FarApartTheReductionIsTheSingleReactionToFirstOrder) {
  int checked = 0;
  for (const Pair* pair : {&SQUARE, &DISC}) {
    const PatchModel& m = pair->model();
    const float lambda = 29.97925f / pair->f;
    for (float R : {1.0f, 2.0f, 3.0f, 5.0f}) {
      for (float phi : {0.0f, 30.0f, 45.0f, 70.0f, 90.0f}) {
        for (float p : {1.0f, -1.0f, 0.5f, -0.5f}) {
          SCOPED_TRACE(std::string(pair->name) + ", " + std::to_string(R) + " wavelengths, phi " +
                       std::to_string(phi) + ", p " + std::to_string(p));
          const PatchLine s = line_of(*pair, phi, p);
          const float d = R * lambda;
          const float x = d * std::cos(phi * 0.01745329f), y = d * std::sin(phi * 0.01745329f);
          const double eps = largest_singular_value(m.modes(s.cm, s.G, s.f, x, y, s.Nint), s.G);
          const double omega = (1.0 + p * p) / 2.0;
          const double bound = 0.5 * eps * eps * eps *
                               (omega / (4.0 - eps * eps) +
                                omega * omega * omega / (4.0 - omega * omega * eps * eps));
          const double now = std::pow(10.0, mc::engine::patch_row(m, s, d).coupling / 20.0);
          const double single = std::pow(
              10.0,
              testsupport::coupling_db(s.G, m.mutual(s.cm, s.G, s.f, x, y, s.Nint, p)) / 20.0);
          // abs(S'21) against abs(-2 mu / (4 - mu^2)), with the rounding of
          // two single-precision couplings.
          EXPECT_LE(std::fabs(now - single), bound + 1e-5 * single);
          // Third order in the coupling: small against the coupling itself.
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 160);
}

// ---------------------------------------------------------------------------
// The two senses. The mirror y -> -y keeps mode 1 and reverses mode 2, so
// it turns p into -p: the coupling of p on the line phi is that of -p on
// -phi, near contact as far out. On a line that is itself a mirror line of
// the pair (0 and 90 degrees; 45 degrees for the square, whose diagonal
// mirror swaps the modes) the two senses list the same coupling; elsewhere
// they need not. Tolerance: the third decimal of the listing.

TEST(Passivity, OneSenseOnALineIsTheOtherOnItsMirrorImage) {
  struct Case {
    const Pair* pair;
    float phi;
    double gap;
  };
  const Case cases[] = {
      {&SQUARE, 30.0f, 0.25}, {&SQUARE, 30.0f, 1e-4}, {&SQUARE, 60.0f, 0.1}, {&SQUARE, 10.0f, 1.0},
      {&DISC, 30.0f, 0.25},   {&DISC, 50.0f, 1e-4},   {&DISC, 75.0f, 2.0},   {&SQUARE, 0.0f, 0.1},
      {&SQUARE, 45.0f, 0.1},  {&SQUARE, 90.0f, 1e-4}, {&DISC, 0.0f, 0.1},    {&DISC, 90.0f, 1e-3},
  };
  constexpr int N = sizeof cases / sizeof cases[0];
  constexpr float TOL_DB = 1e-3f;
  // The modes on the line phi and on its mirror image -phi.
  std::array<std::array<patch::ModeMutuals, 2>, N> M;
  core::Scheduler threads;
  threads.run(2 * N, [&](int i) {
    const Case& c = cases[i / 2];
    const float phi = i % 2 == 0 ? c.phi : -c.phi;
    const float d = distance_at_gap(*c.pair, c.phi, c.gap);
    const float x = d * std::cos(phi * core::DEG_TO_RAD), y = d * std::sin(phi * core::DEG_TO_RAD);
    const PatchLine s = line_of(*c.pair, phi, 1.0f);
    M[i / 2][i % 2] = c.pair->model().modes(s.cm, s.G, s.f, x, y, s.Nint);
  });
  for (int i = 0; i < N; ++i) {
    const Case& c = cases[i];
    auto coupling = [&](float phi, float p) {
      return mc::engine::polarized_row(line_of(*c.pair, phi, p), M[i][phi == c.phi ? 0 : 1])
          .coupling;
    };
    for (float p : {1.0f, 0.5f}) {
      SCOPED_TRACE(std::string(c.pair->name) + ", phi " + std::to_string(c.phi) + ", gap " +
                   std::to_string(c.gap) + ", p " + std::to_string(p));
      const float here = coupling(c.phi, p);
      EXPECT_NEAR(here, coupling(-c.phi, -p), TOL_DB);
      const bool mirror_line =
          c.phi == 0.0f || c.phi == 90.0f || (c.pair == &SQUARE && c.phi == 45.0f);
      if (mirror_line && p == 1.0f) {
        EXPECT_NEAR(here, coupling(c.phi, -p), TOL_DB);
      }
    }
  }
}

}  // namespace
