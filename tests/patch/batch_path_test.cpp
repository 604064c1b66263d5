// The patch models on the batch kernel against their plain paths (one
// GREJC and CMTMUL, one CSIMPA sample at a time), to the bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mccirc/circle.h"
#include "mcsqr/square.h"
#include "patch/kernel.h"
#include "patch/rect.h"

namespace {

using patch::cplx;
using patch::CVec;
using patch::RVec;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

void expect_same_bits(cplx want, cplx got, const std::string& where) {
  EXPECT_EQ(bits(want.real()), bits(got.real()))
      << where << " real: " << want.real() << " vs " << got.real();
  EXPECT_EQ(bits(want.imag()), bits(got.imag()))
      << where << " imag: " << want.imag() << " vs " << got.imag();
}

void expect_same_bits(const CVec& want, const CVec& got, const std::string& where) {
  for (int c = 0; c < 3; ++c) expect_same_bits(want[c], got[c], where + " c" + std::to_string(c));
}

// Separations near and far, on the axes, diagonal and in every quadrant;
// linear, both circular senses and an elliptical polarization; odd and even
// point counts (Simpson and trapezoid), the smallest and the largest.
struct Geometry {
  float x, y;
};
const Geometry SEPARATIONS[] = {{6.0f, 0.0f},  {0.0f, 5.5f},  {4.1f, 3.7f},
                                {-7.3f, 2.2f}, {3.0f, -9.0f}, {25.0f, 18.0f}};
const float POLARIZATIONS[] = {0.0f, 1.0f, -1.0f, 0.5f};
const int POINTS[] = {2, 3, 4, 5, 10, 11, 21, 101};

std::string label(const Geometry& g, float p, int n) {
  return "x=" + std::to_string(g.x) + " y=" + std::to_string(g.y) + " p=" + std::to_string(p) +
         " Nint=" + std::to_string(n);
}

// The largest counts cost the plain path most; they run with fewer
// geometries.
bool wanted(int n, int geometry) { return n < 101 || geometry % 3 == 0; }

TEST(BatchPath, RmutalEqualsThePlainPathToTheBit) {
  float G = 0.0f;
  patch::MPPRD(4.0f, 3.0f, 4.8f, G);
  for (int gi = 0; gi < 6; ++gi) {
    const Geometry& g = SEPARATIONS[gi];
    for (float p : POLARIZATIONS) {
      for (int n : POINTS) {
        if (!wanted(n, gi)) continue;
        // Patch 2 differs from patch 1, so the source and the observing
        // perimeters are not mistaken for each other.
        expect_same_bits(patch::RMUTAL_PLAIN(3.0f, 4.0f, G, 2.6f, 3.1f, 4.8f, g.x, g.y, n, p),
                         patch::RMUTAL(3.0f, 4.0f, G, 2.6f, 3.1f, 4.8f, g.x, g.y, n, p),
                         label(g, p, n));
      }
    }
  }
  expect_same_bits(patch::RMUTAL_PLAIN(30.0f, 40.0f, G, 30.0f, 40.0f, 0.48f, 60.0f, 10.0f, 9, 1.0f),
                   patch::RMUTAL(30.0f, 40.0f, G, 30.0f, 40.0f, 0.48f, 60.0f, 10.0f, 9, 1.0f),
                   "scaled by 10");
}

TEST(BatchPath, SmutalEqualsThePlainPathToTheBit) {
  for (int gi = 0; gi < 6; ++gi) {
    const Geometry& g = SEPARATIONS[gi];
    for (float p : POLARIZATIONS) {
      for (int n : POINTS) {
        if (!wanted(n, gi)) continue;
        expect_same_bits(mcsqr::SMUTAL_PLAIN(3.6f, 3.2f, 2.45f, g.x, g.y, n, p),
                         mcsqr::SMUTAL(3.6f, 3.2f, 2.45f, g.x, g.y, n, p), label(g, p, n));
      }
    }
  }
}

TEST(BatchPath, CmutalEqualsThePlainPathToTheBit) {
  for (int gi = 0; gi < 6; ++gi) {
    const Geometry& g = SEPARATIONS[gi];
    for (float p : POLARIZATIONS) {
      for (int n : POINTS) {
        expect_same_bits(mccirc::CMUTAL_PLAIN(2.42f, 2.0f, 2.45f, g.x, g.y, n, p),
                         mccirc::CMUTAL(2.42f, 2.0f, 2.45f, g.x, g.y, n, p), label(g, p, n));
      }
    }
  }
}

// The single-point fields, at points in and off the plane of the patch.
TEST(BatchPath, FieldsOfOnePatchEqualThePlainPathsToTheBit) {
  const RVec points[] = {{0.06f, 0.0f, 0.0f}, {0.011f, -0.05f, 0.0f}, {-0.2f, 0.13f, 0.04f}};
  for (const RVec& P : points) {
    for (float p : POLARIZATIONS) {
      for (int n : {2, 7, 12, 101}) {
        const std::string where = "P=(" + std::to_string(P[0]) + "," + std::to_string(P[1]) + "," +
                                  std::to_string(P[2]) + ") p=" + std::to_string(p) +
                                  " Nint=" + std::to_string(n);
        CVec plain, batch;
        patch::RPNPAT_PLAIN(0.03f, 0.04f, 0.0025f, 4.8f, P, p, n, plain);
        patch::RPNPAT(0.03f, 0.04f, 0.0025f, 4.8f, P, p, n, batch);
        expect_same_bits(plain, batch, "RPNPAT " + where);
        mcsqr::SPNPAT_PLAIN(0.036f, 2.45f, P, p, n, plain);
        mcsqr::SPNPAT(0.036f, 2.45f, P, p, n, batch);
        expect_same_bits(plain, batch, "SPNPAT " + where);
        mccirc::CPNPAT_PLAIN(0.0242f, 2.45f, P, p, n, plain);
        mccirc::CPNPAT(0.0242f, 2.45f, P, p, n, batch);
        expect_same_bits(plain, batch, "CPNPAT " + where);
      }
    }
  }
}

// The split integration against CSIMP on each component, for every count
// from one sample up, Simpson and trapezoid alike.
TEST(BatchPath, SplitIntegrationEqualsCsimpToTheBit) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  for (int N = 1; N <= 16; ++N) {
    std::vector<float> re[3], im[3];
    std::vector<cplx> F[3];
    for (int c = 0; c < 3; ++c) {
      for (int j = 0; j < N; ++j) {
        re[c].push_back(value(rng));
        im[c].push_back(value(rng));
        F[c].push_back(cplx(re[c].back(), im[c].back()));
      }
    }
    const float h = 0.37f / static_cast<float>(N);
    CVec I;
    patch::integrate_split({re[0].data(), re[1].data(), re[2].data()},
                           {im[0].data(), im[1].data(), im[2].data()}, N, h, I);
    for (int c = 0; c < 3; ++c) {
      expect_same_bits(patch::CSIMP(F[c].data(), N, h), I[c],
                       "N=" + std::to_string(N) + " component " + std::to_string(c));
    }
  }
}

// The batch paths refuse what the plain paths refuse.
TEST(BatchPath, PointCountsOutsideTheRangeAreRefused) {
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
