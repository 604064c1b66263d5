// The two-port of a polarized pair: against the 4-port of the modes seen
// through the networks, formed independently (tests/support/four_port.h);
// a pair that is passive but strongly coupled across its modes, where the
// single reaction of the polarized currents would list gain; and the mode
// currents, whose combination must be the polarized current of every
// model, sampled and near contact.
#include "patch/polarization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "patch/circle.h"
#include "patch/kernel.h"
#include "patch/rect.h"
#include "patch/square.h"
#include "tests/support/four_port.h"
#include "tests/support/two_port.h"

namespace {

using patch::cplx;
using testsupport::zd;

constexpr float G = 2.5e-3f;

// Mode mutuals G m from m given in units of G.
patch::ModeMutuals in_siemens(zd m11, zd m12, zd m21, zd m22) {
  auto s = [](zd v) {
    return cplx(static_cast<float>(G * v.real()), static_cast<float>(G * v.imag()));
  };
  return {{{s(m11), s(m12)}, {s(m21), s(m22)}}};
}

patch::ModeMutuals transposed(const patch::ModeMutuals& M) {
  return {{{M[0][0], M[1][0]}, {M[0][1], M[1][1]}}};
}

struct Case {
  const char* name;
  zd m11, m12, m21, m22;  // mutual admittances of the modes / G
};

// Weak and strong coupling, equal and unequal crossed terms: the last is no
// pair of identical patches, but the reduction holds for any reciprocal
// 4-port.
const Case CASES[] = {
    {"far apart", {0.01, -0.02}, {0.003, 0.001}, {0.003, 0.001}, {-0.004, 0.015}},
    {"moderate", {0.2, 0.1}, {-0.05, 0.3}, {-0.05, 0.3}, {0.1, -0.25}},
    {"near contact", {0.45, 0.8}, {0.05, -1.3}, {0.05, -1.3}, {-0.4, 0.7}},
    {"unequal crossed terms", {0.1, 0.2}, {0.3, -0.1}, {-0.2, 0.4}, {0.05, 0.0}},
};

TEST(PolarizedTwoPort, IsTheFourPortSeenThroughTheNetworks) {
  for (const Case& c : CASES) {
    const patch::ModeMutuals M = in_siemens(c.m11, c.m12, c.m21, c.m22);
    const testsupport::Mat4 Y4 = testsupport::four_port(M, transposed(M), G);
    for (float p : {1.0f, -1.0f, 0.5f, -0.5f, 2.0f}) {
      SCOPED_TRACE(std::string(c.name) + ", p = " + std::to_string(p));
      const patch::Y2x2 Y = patch::polarized_two_port(M, G, p);
      const testsupport::PolarizedPair want = testsupport::polarized_pair(Y4, G, p);
      const zd got[2][2] = {{zd(Y[0].real(), Y[0].imag()), zd(Y[2].real(), Y[2].imag())},
                            {zd(Y[1].real(), Y[1].imag()), zd(Y[3].real(), Y[3].imag())}};
      double scale = 0.0;
      for (const auto& row : want.Y) {
        for (zd v : row) scale = std::max(scale, std::abs(v));
      }
      for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) EXPECT_LT(std::abs(got[i][j] - want.Y[i][j]), 2e-6 * scale);
      }
      // The programs' coupling: YRES between generator and load G.
      float gmag, gang, cpl, tph;
      cplx yin;
      patch::YRES(Y, cplx(G, 0.0f), cplx(G, 0.0f), gmag, gang, cpl, tph, yin);
      EXPECT_NEAR(cpl, want.coupling_db, 1e-3);
    }
  }
}

TEST(PolarizedTwoPort, UncoupledPatchesAreMatchedAndApart) {
  const patch::Y2x2 Y = patch::polarized_two_port(in_siemens(0, 0, 0, 0), G, 1.0f);
  EXPECT_EQ(Y[0], cplx(G, 0.0f));
  EXPECT_EQ(Y[3], cplx(G, 0.0f));
  EXPECT_EQ(Y[1], cplx(0.0f, 0.0f));
  EXPECT_EQ(Y[2], cplx(0.0f, 0.0f));
}

// The fault in small: the modes couple mostly across (m12 = m21 = -1.2 j),
// with Re of the mode block diag(0.5, -0.5). The 4-port is passive (the
// eigenvalues of its Hermitian part are 0.5 G and 1.5 G), yet the single
// reaction of the polarized currents, w^T m w = (m11 - m22) / 2 + j p m12
// = 1.7 for p = 1, taken with G as its self term, lists +9.7 dB. The 4-port
// through the hybrids stays below 0 dB for both senses.
TEST(PolarizedTwoPort, APassiveFourPortListsNoGain) {
  const patch::ModeMutuals M = in_siemens({0.5, 0}, {0, -1.2}, {0, -1.2}, {-0.5, 0});
  const std::array<double, 4> ev =
      testsupport::hermitian_part_eigenvalues(testsupport::four_port(M, transposed(M), G));
  EXPECT_NEAR(ev[0], 0.5 * G, 1e-9);
  EXPECT_NEAR(ev[3], 1.5 * G, 1e-9);

  const cplx single = 0.5f * (M[0][0] - M[1][1]) + cplx(0.0f, 1.0f) * M[0][1];
  EXPECT_NEAR(single.real() / G, 1.7, 1e-6);
  EXPECT_NEAR(testsupport::coupling_db(G, single), 10 * std::log10(4 * 1.7 * 1.7 / 1.11 / 1.11),
              1e-3);
  for (float p : {1.0f, -1.0f}) {
    float gmag, gang, cpl, tph;
    cplx yin;
    patch::YRES(patch::polarized_two_port(M, G, p), cplx(G, 0.0f), cplx(G, 0.0f), gmag, gang, cpl,
                tph, yin);
    EXPECT_LE(cpl, 0.0f) << "p = " << p;
  }
}

// ---------------------------------------------------------------------------
// The mode currents: the polarized current of each model is
// (mode 1 + j p mode 2) / sqrt(2), so its mutual admittance is
// (M11 + j p (M12 + M21) - p^2 M22) / 2, sampled and near contact alike.

cplx combined(const patch::ModeMutuals& M, float p) {
  const cplx j(0.0f, 1.0f);
  return 0.5f * (M[0][0] + j * p * (M[0][1] + M[1][0]) - p * p * M[1][1]);
}

struct Geometry {
  const char* name;
  char element;  // r rectangle, s square, d disc
  float x, y;    // cm; sizes below
};

TEST(ModeCurrents, CombineIntoThePolarizedCurrent) {
  // Rectangle 3 x 4 cm, square 3.5 cm, disc a = 2.42 cm; one row far out,
  // one within five sample steps (the converged integrals).
  const Geometry cases[] = {
      {"rectangle, far", 'r', 7.0f, 4.0f}, {"rectangle, near", 'r', 3.05f, 1.0f},
      {"square, far", 's', 6.0f, 3.5f},    {"square, near", 's', 3.52f, 2.0f},
      {"disc, far", 'd', 5.0f, 6.0f},      {"disc, near", 'd', 4.2f, 2.45f},
  };
  for (const Geometry& g : cases) {
    for (float p : {1.0f, -1.0f, 0.5f}) {
      SCOPED_TRACE(std::string(g.name) + ", p = " + std::to_string(p));
      cplx direct, modes;
      switch (g.element) {
        case 'r': {
          const float Gr = 2.1e-3f;
          direct = patch::RMUTAL(3, 4, Gr, 3, 4, 4.8f, g.x, g.y, 11, p);
          modes = combined(patch::RMUTAL_MODES(3, 4, Gr, 3, 4, 4.8f, g.x, g.y, 11), p);
          break;
        }
        case 's':
          direct = mcsqr::SMUTAL(3.5f, 3.5f, 3.0f, g.x, g.y, 11, p);
          modes = combined(mcsqr::SMUTAL_MODES(3.5f, 3.5f, 3.0f, g.x, g.y, 11), p);
          break;
        default:
          direct = mccirc::CMUTAL(2.42f, 2.42f, 2.45f, g.x, g.y, 20, p);
          modes = combined(mccirc::CMUTAL_MODES(2.42f, 2.42f, 2.45f, g.x, g.y, 20), p);
      }
      EXPECT_LT(std::abs(modes - direct), 2e-5f * std::abs(direct));
    }
  }
}

}  // namespace
