// The patch models on the field kernel against their plain paths (one
// GREJC and CMTMUL, one CSIMPA sample at a time), within the kernel's
// tolerance, and to the bit from one instruction set to another.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "field/kernel.h"
#include "patch/circle.h"
#include "patch/kernel.h"
#include "patch/rect.h"
#include "patch/square.h"
#include "tests/support/isa.h"

namespace {

using patch::cplx;
using patch::CVec;
using patch::RVec;

// The fast paths differ from the plain ones only by the rounding of the
// kernel's products (about 1e-6 of their size) and of the weighted sums.
constexpr float TOLERANCE = 1e-5f;

void expect_close(cplx want, cplx got, const std::string& where) {
  EXPECT_LE(std::abs(got - want), TOLERANCE * std::abs(want))
      << where << ": " << want << " vs " << got;
}

// Separations near and far, on the axes, diagonal and in every quadrant;
// linear, both circular senses and an elliptical polarization; odd and even
// point counts (Simpson and trapezoid), the smallest and the largest.
struct Geometry {
  float x, y;
};
const Geometry SEPARATIONS[] = {{6.0f, 0.0f},  {0.0f, 5.5f},   {4.1f, 3.7f},   {-7.3f, 2.2f},
                                {3.0f, -9.0f}, {25.0f, 18.0f}, {-70.0f, 45.0f}};
constexpr int GEOMETRIES = sizeof SEPARATIONS / sizeof SEPARATIONS[0];
const float POLARIZATIONS[] = {0.0f, 1.0f, -1.0f, 0.5f};
const int POINTS[] = {2, 3, 4, 5, 10, 11, 21, 101};

std::string label(const Geometry& g, float p, int n) {
  return "x=" + std::to_string(g.x) + " y=" + std::to_string(g.y) + " p=" + std::to_string(p) +
         " Nint=" + std::to_string(n);
}

// The largest counts cost the plain path most; they run with fewer
// geometries.
bool wanted(int n, int geometry) { return n < 101 || geometry % 3 == 0; }

// The three mutual admittances with patch 2 unlike patch 1, so that the
// source and the observing perimeters are not mistaken for each other.
// `gap` is the distance between the outlines and `step` the longest sample
// step of either (cm): the samples are taken only where the outlines stay
// more than five steps apart; closer in, the models integrate the
// continuous currents (tests/models/patch/near_contact_test.cpp).
struct Model {
  const char* name;
  cplx (*fast)(float G, const Geometry& g, int n, float p);
  cplx (*plain)(float G, const Geometry& g, int n, float p);
  float (*gap)(const Geometry& g);
  float (*step)(int n);
};

// Distance between the outlines of rectangles (w1 + w2) / 2 by (h1 + h2) / 2
// apart at their centres less the half sizes.
float box_gap(const Geometry& g, float half_x, float half_y) {
  const float gx = std::fabs(g.x) - half_x, gy = std::fabs(g.y) - half_y;
  return gx > 0 && gy > 0 ? std::hypot(gx, gy) : std::max(gx, gy);
}
bool sampled(const Model& m, const Geometry& g, int n) { return m.gap(g) > 5.0f * m.step(n); }
const Model MODELS[] = {
    {"RMUTAL",
     [](float G, const Geometry& g, int n, float p) {
       return patch::RMUTAL(3.0f, 4.0f, G, 2.6f, 3.1f, 4.8f, g.x, g.y, n, p);
     },
     [](float G, const Geometry& g, int n, float p) {
       return patch::RMUTAL_PLAIN(3.0f, 4.0f, G, 2.6f, 3.1f, 4.8f, g.x, g.y, n, p);
     },
     [](const Geometry& g) { return box_gap(g, 2.8f, 3.55f); },
     [](int n) { return 4.0f / static_cast<float>(n - 1); }},
    {"SMUTAL",
     [](float, const Geometry& g, int n, float p) {
       return mcsqr::SMUTAL(3.6f, 3.2f, 2.45f, g.x, g.y, n, p);
     },
     [](float, const Geometry& g, int n, float p) {
       return mcsqr::SMUTAL_PLAIN(3.6f, 3.2f, 2.45f, g.x, g.y, n, p);
     },
     [](const Geometry& g) { return box_gap(g, 3.4f, 3.4f); },
     [](int n) { return 3.6f / static_cast<float>(n - 1); }},
    {"CMUTAL",
     [](float, const Geometry& g, int n, float p) {
       return mccirc::CMUTAL(2.42f, 2.0f, 2.45f, g.x, g.y, n, p);
     },
     [](float, const Geometry& g, int n, float p) {
       return mccirc::CMUTAL_PLAIN(2.42f, 2.0f, 2.45f, g.x, g.y, n, p);
     },
     [](const Geometry& g) { return std::hypot(g.x, g.y) - 4.42f; },
     [](int n) { return 2.0f * 3.141593f * 2.42f / static_cast<float>(n - 1); }},
};

float rect_G() {
  float G = 0.0f;
  patch::MPPRD(4.0f, 3.0f, 4.8f, G);
  return G;
}

TEST(FastPath, MutualAdmittancesAgreeWithThePlainPaths) {
  const float G = rect_G();
  for (const Model& m : MODELS) {
    for (int n : POINTS) {
      int compared = 0;
      for (int gi = 0; gi < GEOMETRIES; ++gi) {
        const Geometry& g = SEPARATIONS[gi];
        if (!wanted(n, gi) || !sampled(m, g, n)) continue;
        ++compared;
        for (float p : POLARIZATIONS) {
          expect_close(m.plain(G, g, n, p), m.fast(G, g, n, p),
                       std::string(m.name) + " " + label(g, p, n));
        }
      }
      EXPECT_GT(compared, 0) << m.name << " Nint " << n;
    }
  }
  expect_close(patch::RMUTAL_PLAIN(30.0f, 40.0f, G, 30.0f, 40.0f, 0.48f, 60.0f, 10.0f, 9, 1.0f),
               patch::RMUTAL(30.0f, 40.0f, G, 30.0f, 40.0f, 0.48f, 60.0f, 10.0f, 9, 1.0f),
               "scaled by 10");
}

// Each vector width against the scalar template, one instance per set.
class FastPathWidth : public testsupport::IsaTest<> {};

TEST_P(FastPathWidth, MutualAdmittancesAreTheScalarBits) {
  const field::Isa isa = GetParam();
  const float G = rect_G();
  for (const Model& m : MODELS) {
    for (int n : {4, 21, 101}) {
      const Geometry g = SEPARATIONS[2];
      field::use_kernel_isa(field::Isa::SCALAR);
      const cplx want = m.fast(G, g, n, -1.0f);
      field::use_kernel_isa(isa);
      const cplx got = m.fast(G, g, n, -1.0f);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(want), std::bit_cast<std::uint64_t>(got))
          << m.name << " Nint " << n << " on " << field::isa_name(isa);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Isa, FastPathWidth, testing::ValuesIn(testsupport::VECTOR_ISAS),
                         testsupport::isa_param_name);

// The single-point fields, at points in and off the plane of the patch.
TEST(FastPath, FieldsOfOnePatchAgreeWithThePlainPaths) {
  const RVec points[] = {{0.06f, 0.0f, 0.0f}, {0.011f, -0.05f, 0.0f}, {-0.2f, 0.13f, 0.04f}};
  for (const RVec& P : points) {
    for (float p : POLARIZATIONS) {
      for (int n : {2, 7, 12, 101}) {
        const std::string where = "P=(" + std::to_string(P[0]) + "," + std::to_string(P[1]) + "," +
                                  std::to_string(P[2]) + ") p=" + std::to_string(p) +
                                  " Nint=" + std::to_string(n);
        CVec plain, fast;
        auto expect_field = [&](const char* what) {
          float size = 0.0f;
          for (int c = 0; c < 3; ++c) size += std::abs(plain[c]);
          for (int c = 0; c < 3; ++c) {
            EXPECT_LE(std::abs(fast[c] - plain[c]), TOLERANCE * size) << what << " " << where;
          }
        };
        patch::RPNPAT_PLAIN(0.03f, 0.04f, 0.0025f, 4.8f, P, p, n, plain);
        patch::RPNPAT(0.03f, 0.04f, 0.0025f, 4.8f, P, p, n, fast);
        expect_field("RPNPAT");
        mcsqr::SPNPAT_PLAIN(0.036f, 2.45f, P, p, n, plain);
        mcsqr::SPNPAT(0.036f, 2.45f, P, p, n, fast);
        expect_field("SPNPAT");
        mccirc::CPNPAT_PLAIN(0.0242f, 2.45f, P, p, n, plain);
        mccirc::CPNPAT(0.0242f, 2.45f, P, p, n, fast);
        expect_field("CPNPAT");
      }
    }
  }
}

// The weights the fast paths fold into the currents give CSIMP's integral,
// for every count from one sample up, Simpson and trapezoid alike.
TEST(FastPath, SimpsonWeightsGiveCsimp) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  for (int N = 1; N <= 16; ++N) {
    std::vector<cplx> F;
    for (int j = 0; j < N; ++j) F.push_back(cplx(value(rng), value(rng)));
    const float h = 0.37f / static_cast<float>(N);
    cplx sum(0.0f, 0.0f);
    float size = 0.0f;
    for (int j = 1; j <= N; ++j) {
      sum += patch::simpson_weight(j, N, h) * F[j - 1];
      size += std::abs(patch::simpson_weight(j, N, h) * F[j - 1]);
    }
    EXPECT_LE(std::abs(sum - patch::CSIMP(F.data(), N, h)), 1e-6f * size) << "N=" << N;
  }
  // Simpson's 1, 4, 2, 4, 1 and the trapezoid's 1, 2, 2, 1, in units of h/3 and h/2.
  const float h = 0.3f;
  EXPECT_FLOAT_EQ(patch::simpson_weight(1, 5, h), h / 3);
  EXPECT_FLOAT_EQ(patch::simpson_weight(2, 5, h), 4 * h / 3);
  EXPECT_FLOAT_EQ(patch::simpson_weight(3, 5, h), 2 * h / 3);
  EXPECT_FLOAT_EQ(patch::simpson_weight(5, 5, h), h / 3);
  EXPECT_FLOAT_EQ(patch::simpson_weight(1, 4, h), h / 2);
  EXPECT_FLOAT_EQ(patch::simpson_weight(3, 4, h), h);
  EXPECT_FLOAT_EQ(patch::simpson_weight(4, 4, h), h / 2);
}

// The fast paths refuse what the plain paths refuse.
TEST(FastPath, PointCountsOutsideTheRangeAreRefused) {
  CVec H;
  for (int n : {1, 0, 102}) {
    EXPECT_THROW(patch::RMUTAL(3, 4, 0.0025f, 3, 4, 4.8f, 6, 0, n, 0), std::invalid_argument);
    EXPECT_THROW(patch::RPNPAT(0.03f, 0.04f, 0.0025f, 4.8f, {0.06f, 0, 0}, 0, n, H),
                 std::invalid_argument);
    EXPECT_THROW(mcsqr::SMUTAL(3, 3, 2.45f, 6, 0, n, 0), std::invalid_argument);
    EXPECT_THROW(mccirc::CMUTAL(2, 2, 2.45f, 6, 0, n, 0), std::invalid_argument);
  }
}

}  // namespace
