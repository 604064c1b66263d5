// Arrays of polarized patches. The 2N-port of the linear modes: every
// pair's block the models' own mode terms (or their transpose, by
// reciprocity), G on every mode and nothing between the two modes of one
// patch, exactly symmetric. Its reduction through every element's
// polarization network, against the whole matrices solved here
// independently and, for two elements, against the pair's two-port. The
// 2N-port and the array's S passive on grids into near contact; the
// element's quarter-turn and mirror symmetries seen at the feeds. What a
// polarized array cannot have (blocks, a table of offsets) refused.
#include "array/polarized.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/array.h"
#include "api/engine.h"
#include "array/element.h"
#include "array/fill.h"
#include "array/layout.h"
#include "array/sparams.h"
#include "patch/polarization.h"
#include "tests/support/dense.h"

namespace {

using cplx = std::complex<float>;
using testsupport::zd;

constexpr float F = 4.8f;
constexpr double LAMBDA_M = 0.2997925 / 4.8;

std::uint64_t bits(cplx z) { return std::bit_cast<std::uint64_t>(z); }
zd wide(cplx z) { return {z.real(), z.imag()}; }

// The patches of the array tests (cm), with the self conductance G of their
// model, and the centre spacings (m) at which neighbours along x and along
// y leave edge gaps of `gap` wavelengths.
struct Patch {
  const char* name;
  array::Kind kind;
  const mc::engine::PatchModel& (*model)();
  mc::engine::Sizes cm;
  int Nint;
  array::Element element(float p) const {
    return array::Element::patch(kind, cm, F, Nint, p, model().self_term(cm, F));
  }
  double along(int axis) const {
    const double size = kind == array::Kind::DISC     ? 2.0 * cm[0]
                        : kind == array::Kind::SQUARE ? cm[0]
                                                      : cm[axis];
    return 0.01 * size;
  }
};

const float L = static_cast<float>(100.0 * LAMBDA_M);
const Patch RECT{"rect", array::Kind::RECT, mc::engine::rect_model, {0.3f * L, 0.4f * L}, 11};
const Patch SQUARE{"square", array::Kind::SQUARE, mc::engine::square_model, {0.35f * L, 0}, 12};
const Patch DISC{"disc", array::Kind::DISC, mc::engine::disc_model, {0.2f * L, 0}, 13};

array::Layout grid_at_gap(const Patch& patch, int nx, int ny, double gap) {
  return array::Layout::grid(nx, ny, patch.along(0) + gap * LAMBDA_M,
                             patch.along(1) + gap * LAMBDA_M, 0.0, 0.0);
}

std::vector<array::Position> scattered(const Patch& patch) {
  // Five patches, no two offsets alike, some with dy < 0 (computed as their
  // reverse) and one on dy = 0.
  const double a = patch.along(0), b = patch.along(1);
  return {{0, 0, 0},
          {1.3 * a, 0.0, 0},
          {0.2 * a, 1.25 * b, 0},
          {2.5 * a, -1.1 * b, 0},
          {1.1 * a, 2.6 * b, 0}};
}

// Block (m, n) of the 2N-port: mode a of m, mode b of n.
cplx block(const std::vector<cplx>& Y, int N, int m, int n, int a, int b) {
  return Y[(2 * m + a) * 2 * N + 2 * n + b];
}

TEST(PolarizedArray, TheModesAreEveryPairsFourPortAndGOnEachMode) {
  struct Case {
    const char* name;
    const Patch& patch;
    array::Layout layout;
  };
  const Case cases[] = {
      {"rect grid", RECT, array::Layout::grid(4, 3, 0.6 * LAMBDA_M, 0.7 * LAMBDA_M, 0.0, 0.0)},
      {"square triangular grid", SQUARE,
       array::Layout::grid(3, 3, 0.6 * LAMBDA_M, 0.55 * LAMBDA_M, 0.3 * LAMBDA_M, 0.0)},
      {"disc list", DISC, array::Layout::list(scattered(DISC))},
  };
  core::Scheduler threads(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const array::Element e = c.patch.element(-1.0f);
    const int N = c.layout.size();
    const std::vector<cplx> Y = array::fill_modes(e, c.layout, threads);
    ASSERT_EQ(Y.size(), static_cast<std::size_t>(4 * N * N));
    for (int m = 0; m < N; ++m) {
      // G on each mode, no term between the two modes of one patch.
      EXPECT_EQ(block(Y, N, m, m, 0, 0), e.self());
      EXPECT_EQ(block(Y, N, m, m, 1, 1), e.self());
      EXPECT_EQ(block(Y, N, m, m, 0, 1), cplx());
      EXPECT_EQ(block(Y, N, m, m, 1, 0), cplx());
      for (int n = 0; n < N; ++n) {
        if (n == m) continue;
        double dx, dy;
        c.layout.offset(m, n, dx, dy);
        const patch::ModeMutuals own = e.modes(e.model_length(dx), e.model_length(dy));
        const patch::ModeMutuals back = e.modes(e.model_length(-dx), e.model_length(-dy));
        bool as_own = true, as_back = true;
        for (int a = 0; a < 2; ++a) {
          for (int b = 0; b < 2; ++b) {
            const cplx v = block(Y, N, m, n, a, b);
            ASSERT_EQ(bits(v), bits(block(Y, N, n, m, b, a))) << "not symmetric " << m << n;
            as_own = as_own && bits(v) == bits(own[a][b]);
            as_back = as_back && bits(v) == bits(back[b][a]);
            EXPECT_LE(std::abs(v - own[a][b]), 1e-5 * std::abs(own[0][0])) << m << ", " << n;
          }
        }
        EXPECT_TRUE(as_own || as_back) << "block " << m << ", " << n;
      }
    }
  }
}

// Two elements: the array's Y is the pair's two-port, every polarization.
TEST(PolarizedArray, TwoElementsAreThePairsTwoPort) {
  core::Scheduler threads(2);
  const double a = SQUARE.along(0);
  // Apart along x, on a diagonal, and with dy < 0 (computed reversed).
  const std::vector<std::vector<array::Position>> pairs = {{{0, 0, 0}, {1.2 * a, 0, 0}},
                                                           {{0, 0, 0}, {1.1 * a, 1.3 * a, 0}},
                                                           {{0, 0, 0}, {0.4 * a, -1.5 * a, 0}}};
  for (float p : {1.0f, -1.0f, 0.5f, -0.5f, 2.0f}) {
    for (const std::vector<array::Position>& positions : pairs) {
      const array::Element e = SQUARE.element(p);
      const array::Layout l = array::Layout::list(positions);
      const std::vector<cplx> Y = array::fill(e, l, threads);
      const double x = positions[1].x, y = positions[1].y;
      const patch::Y2x2 pair = patch::polarized_two_port(
          e.modes(e.model_length(x), e.model_length(y)), e.self().real(), p);
      const double G = e.self().real();
      SCOPED_TRACE("p " + std::to_string(p) + ", offset " + std::to_string(x) + ", " +
                   std::to_string(y));
      EXPECT_LE(std::abs(wide(Y[0]) - wide(pair[0])), 2e-6 * G);
      EXPECT_LE(std::abs(wide(Y[2]) - wide(pair[1])), 2e-6 * G);
      EXPECT_LE(std::abs(wide(Y[3]) - wide(pair[3])), 2e-6 * G);
      EXPECT_EQ(Y[1], Y[2]);
      // The pair call at that offset is the pair's Y21.
      EXPECT_EQ(bits(e.mutual(e.model_length(x), e.model_length(y))), bits(pair[1]));
    }
  }
}

// Y' of N = 5 from the whole matrices: S = (G I + Y)^-1 (G I - Y) of the
// 2N-port, S' = W^T S W with W the weights of each element's network, and
// Y' = G (I - S')(I + S')^-1, by Gauss-Jordan elimination here.
std::vector<zd> independent_reduction(const std::vector<cplx>& modes, int N, double G, double p) {
  const int P = 2 * N;
  std::vector<zd> plus(P * P), minus(P * P);
  for (int i = 0; i < P * P; ++i) {
    plus[i] = wide(modes[i]);
    minus[i] = -wide(modes[i]);
  }
  for (int i = 0; i < P; ++i) {
    plus[i * P + i] += G;
    minus[i * P + i] += G;
  }
  const std::vector<zd> S = testsupport::dense_solve(plus, minus, P, P);
  std::vector<zd> W(P * N), Wt(N * P);
  const zd w[2] = {1.0 / std::sqrt(2.0), zd(0.0, p / std::sqrt(2.0))};
  for (int n = 0; n < N; ++n) {
    for (int a = 0; a < 2; ++a) W[(2 * n + a) * N + n] = Wt[n * P + 2 * n + a] = w[a];
  }
  const std::vector<zd> Sp =
      testsupport::dense_product(Wt, testsupport::dense_product(S, W, P, P, N), N, P, N);
  std::vector<zd> I_plus(N * N), I_minus(N * N), I(N * N);
  for (int i = 0; i < N * N; ++i) {
    I_plus[i] = Sp[i];
    I_minus[i] = -Sp[i];
  }
  for (int i = 0; i < N; ++i) {
    I_plus[i * N + i] += 1.0;
    I_minus[i * N + i] += 1.0;
    I[i * N + i] = 1.0;
  }
  std::vector<zd> Y =
      testsupport::dense_product(I_minus, testsupport::dense_solve(I_plus, I, N, N), N, N, N);
  for (zd& v : Y) v *= G;
  return Y;
}

TEST(PolarizedArray, TheReductionIsTheWholeNetworkSolvedIndependently) {
  core::Scheduler threads(2);
  for (const Patch* patch : {&RECT, &SQUARE, &DISC}) {
    const array::Layout l = array::Layout::list(scattered(*patch));
    const int N = l.size();
    const std::vector<cplx> modes = array::fill_modes(patch->element(1.0f), l, threads);
    for (float p : {1.0f, -1.0f, 0.5f}) {
      SCOPED_TRACE(std::string(patch->name) + ", p " + std::to_string(p));
      const array::Element e = patch->element(p);
      const double G = e.self().real();
      const std::vector<zd> want = independent_reduction(modes, N, G, p);
      std::vector<cplx> copy = modes;
      const std::vector<cplx> got = array::reduce_modes(std::move(copy), N, e.self().real(), p, 2);
      // And the whole fill gives the same.
      const std::vector<cplx> filled = array::fill(e, l, threads);
      for (int i = 0; i < N * N; ++i) {
        EXPECT_LE(std::abs(wide(got[i]) - want[i]), 1e-6 * G) << "entry " << i;
        EXPECT_EQ(bits(got[i]), bits(filled[i])) << "entry " << i;
      }
      // The diagonal is no longer G: the neighbours load each feed.
      EXPECT_GT(std::abs(wide(got[0]) - G), 1e-4 * G);
    }
  }
}

// The 2N-port of the modes is passive, and with it, for abs(p) <= 1, the
// array: the Hermitian part of the modes' Y has no eigenvalue below -1e-6
// of its largest; S at 50 ohm has no singular value above 1 + 1e-5, and
// the power-wave S (every feed referred to G) none above
// ||W||^2 + 1e-5 = (1 + p^2) / 2 + 1e-5. On 3 x 3 grids whose neighbours
// (along x, along y, and the diagonals at their corners) come within 1e-5
// wavelength, where the models take their converged integrals.
TEST(PolarizedArray, TheModesAndTheArrayArePassiveIntoNearContact) {
  const std::vector<double> zero =
      testsupport::hermitian_part_eigenvalues({zd(2.0), zd(0.0, 1.0), zd(0.0, -1.0), zd(2.0)}, 2);
  ASSERT_NEAR(zero[0], 1.0, 1e-12);  // the guard's own eigenvalues: 1 and 3
  ASSERT_NEAR(zero[1], 3.0, 1e-12);

  core::Scheduler threads;
  for (const Patch* patch : {&RECT, &SQUARE, &DISC}) {
    for (double gap : {0.1, 1e-2, 1e-3, 1e-4, 1e-5}) {
      SCOPED_TRACE(std::string(patch->name) + ", gap " + std::to_string(gap) + " wavelengths");
      const array::Layout l = grid_at_gap(*patch, 3, 3, gap);
      const int N = l.size();
      const std::vector<cplx> modes = array::fill_modes(patch->element(1.0f), l, threads);
      std::vector<zd> Y(modes.size());
      for (std::size_t i = 0; i < modes.size(); ++i) Y[i] = wide(modes[i]);
      const std::vector<double> ev = testsupport::hermitian_part_eigenvalues(Y, 2 * N);
      EXPECT_GE(ev.front(), -1e-6 * ev.back());

      const double G = modes[0].real();
      for (float p : {1.0f, -1.0f, 0.5f, -0.5f}) {
        std::vector<cplx> copy = modes;
        const std::vector<cplx> Yp = array::reduce_modes(std::move(copy), N, modes[0].real(), p, 1);
        const std::vector<zd> S50 =
            array::s_parameters(Yp, N, false, std::vector<zd>(N, zd(50.0)), 1);
        const std::vector<zd> Sg =
            array::s_parameters(Yp, N, false, std::vector<zd>(N, zd(1.0 / G)), 1);
        EXPECT_LE(testsupport::largest_singular_value(S50, N), 1.0 + 1e-5) << "p " << p;
        EXPECT_LE(testsupport::largest_singular_value(Sg, N), (1.0 + p * p) / 2 + 1e-5)
            << "p " << p;
      }
    }
  }
}

// The symmetries of the element carry over to the array at its feeds. A
// quarter turn takes a square onto itself and mode 1 to mode 2, mode 2 to
// -mode 1: circular polarization (p = +1 or -1) onto itself, so on a
// square grid turned a quarter turn about its centre every abs(S'mn) is
// that of the turned pair. (The disc's rim rule is not invariant under a
// quarter turn: Simpson's weights alternate around the rim from its seam
// at phi = 0, and a quarter of 12 steps is odd; its modes at 13 points
// differ by 1.5 % there. So the disc is held to the mirror alone.) A
// mirror x -> -x turns p into -p. The power-wave S' of a 3 x 3 grid, from
// far apart to near contact.
TEST(PolarizedArray, AQuarterTurnAndAMirrorCarryOverToTheFeeds) {
  core::Scheduler threads;
  // Element k = i + 3 j turned about the centre: (i, j) -> (2 - j, i);
  // mirrored: (i, j) -> (2 - i, j).
  int turn[9], mirror[9];
  for (int k = 0; k < 9; ++k) {
    turn[k] = (2 - k / 3) + 3 * (k % 3);
    mirror[k] = (2 - k % 3) + 3 * (k / 3);
  }
  for (const Patch* patch : {&SQUARE, &DISC}) {
    for (double gap : {0.25, 1e-2, 1e-4}) {
      SCOPED_TRACE(std::string(patch->name) + ", gap " + std::to_string(gap) + " wavelengths");
      const array::Layout l = array::Layout::grid(3, 3, patch->along(0) + gap * LAMBDA_M,
                                                  patch->along(0) + gap * LAMBDA_M, 0.0, 0.0);
      const std::vector<cplx> modes = array::fill_modes(patch->element(1.0f), l, threads);
      const double G = modes[0].real();
      auto S_of = [&](float p) {
        std::vector<cplx> copy = modes;
        return array::s_parameters(array::reduce_modes(std::move(copy), 9, modes[0].real(), p, 1),
                                   9, false, std::vector<zd>(9, zd(1.0 / G)), 1);
      };
      const std::vector<zd> plus = S_of(1.0f), minus = S_of(-1.0f), half = S_of(0.5f),
                            minus_half = S_of(-0.5f);
      double top = 0.0;
      for (zd v : plus) top = std::max(top, std::abs(v));
      for (int m = 0; m < 9; ++m) {
        for (int n = 0; n < 9; ++n) {
          const int mn = m * 9 + n, turned = turn[m] * 9 + turn[n],
                    mirrored = mirror[m] * 9 + mirror[n];
          if (patch->kind == array::Kind::SQUARE) {
            EXPECT_NEAR(std::abs(plus[turned]), std::abs(plus[mn]), 1e-5 * top) << m << ", " << n;
            EXPECT_NEAR(std::abs(minus[turned]), std::abs(minus[mn]), 1e-5 * top) << m << ", " << n;
          }
          EXPECT_NEAR(std::abs(minus[mirrored]), std::abs(plus[mn]), 1e-5 * top) << m << ", " << n;
          EXPECT_NEAR(std::abs(minus_half[mirrored]), std::abs(half[mn]), 1e-5 * top)
              << m << ", " << n;
        }
      }
    }
  }
}

TEST(PolarizedArray, FillsThatNeedPairsAloneAreRefused) {
  core::Scheduler threads(2);
  const array::Element e = SQUARE.element(1.0f);
  const array::Layout l = grid_at_gap(SQUARE, 3, 2, 0.2);
  std::vector<cplx> out(36);
  auto refused = [](const std::function<void()>& f, const char* words) {
    try {
      f();
      ADD_FAILURE() << "not refused: " << words;
    } catch (const std::invalid_argument& err) {
      EXPECT_NE(std::string(err.what()).find(words), std::string::npos) << err.what();
    }
  };
  refused([&] { array::fill_block(e, l, 0, 6, 0, 6, out.data(), threads); },
          "has no block of it alone: each entry of its matrix comes from the whole 2N-port");
  refused([&] { array::offset_table(e, l, threads); }, "has no table of its offsets");
  refused([&] { array::fill_modes(SQUARE.element(0.0f), l, threads); },
          "polarization other than 0");

  // Through the API: the array says it is polarized, forms its matrix
  // whole, the same bits on any thread count, and refuses a block.
  const mc::Array a(
      mc::SquareElement{0.01 * SQUARE.cm[0], 4.8, SQUARE.Nint, 1.0},
      mc::Grid{3, 2, SQUARE.along(0) + 0.2 * LAMBDA_M, SQUARE.along(1) + 0.2 * LAMBDA_M});
  EXPECT_TRUE(a.polarized());
  EXPECT_FALSE(mc::Array(mc::SquareElement{0.01 * SQUARE.cm[0], 4.8, SQUARE.Nint, 0.0},
                         mc::Grid{3, 2, 0.05, 0.05})
                   .polarized());
  const std::vector<cplx> one = a.matrix(0, 1), five = a.matrix(0, 5),
                          lib = array::fill(e, l, threads);
  for (std::size_t i = 0; i < one.size(); ++i) {
    ASSERT_EQ(bits(one[i]), bits(five[i])) << i;
    ASSERT_EQ(bits(one[i]), bits(lib[i])) << i;
  }
  refused([&] { a.block(0, 0, 2, 0, 2, 1); }, "has no block of it alone");
}

}  // namespace
