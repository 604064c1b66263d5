// The batch kernel against GREJC followed by CMTMUL, pair by pair, to the
// bit, on every instruction set this CPU offers.
#include "field/green_batch.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "field/green.h"

namespace {

using field::cplx;
using field::CVec;
using field::GreenIsa;
using field::RVec;

std::vector<GreenIsa> available_isas() {
  std::vector<GreenIsa> isas;
  for (GreenIsa isa : {GreenIsa::BASE, GreenIsa::AVX2}) {
    if (field::green_isa_available(isa)) isas.push_back(isa);
  }
  return isas;
}

const char* isa_name(GreenIsa isa) { return isa == GreenIsa::AVX2 ? "AVX2" : "BASE"; }

// Bit patterns, so that -0 and +0 differ and nothing is compared by value.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

void expect_same_bits(const CVec& want, const CVec& got, const std::string& where) {
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(bits(want[c].real()), bits(got[c].real()))
        << where << " component " << c << " real: " << want[c].real() << " vs " << got[c].real();
    EXPECT_EQ(bits(want[c].imag()), bits(got[c].imag()))
        << where << " component " << c << " imag: " << want[c].imag() << " vs " << got[c].imag();
  }
}

CVec reference(const RVec& P, const RVec& R, float k, const CVec& V) {
  field::CMat G;
  field::GREJC(P, R, k, G);
  CVec W;
  field::CMTMUL(G, V, W);
  return W;
}

struct Batch {
  RVec P;
  float k;
  std::vector<RVec> R;
  std::vector<CVec> V;
};

// Sources round a field point at distances from a fraction of a millimetre
// to metres, some on the axes and in the plane z = 0 (where the components
// of u are zeros with a sign), moments with zeros of both signs.
Batch random_batch(std::mt19937& rng, int n) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> decade(-3.5f, 1.0f);
  std::uniform_int_distribution<int> kind(0, 5);
  Batch b;
  b.P = {unit(rng) * 0.1f, unit(rng) * 0.1f, kind(rng) < 2 ? 0.0f : unit(rng) * 0.05f};
  b.k = 2.0f * 3.141593f / (0.05f + 0.5f * (unit(rng) + 1.0f));
  for (int i = 0; i < n; ++i) {
    const float scale = std::pow(10.0f, decade(rng));
    RVec u = {unit(rng) * scale, unit(rng) * scale, unit(rng) * scale};
    switch (kind(rng)) {
      case 0:
        u[2] = 0.0f;
        break;  // in the plane of the patches
      case 1:
        u[1] = u[2] = 0.0f;
        break;  // along x
      case 2:
        u[0] = -0.0f;
        u[2] = 0.0f;
        break;  // along y
      default:
        break;
    }
    if (u[0] == 0.0f && u[1] == 0.0f && u[2] == 0.0f) u[0] = scale;
    b.R.push_back({b.P[0] - u[0], b.P[1] - u[1], b.P[2] - u[2]});
    CVec v;
    for (int c = 0; c < 3; ++c) {
      const int z = kind(rng);
      v[c] = cplx(z == 0 ? 0.0f : unit(rng), z == 1 ? -0.0f : unit(rng));
    }
    b.V.push_back(v);
  }
  return b;
}

// Counts around the pass size and the lane width, and the largest source
// perimeter of the patch models (4 edges of 101 points).
TEST(GrejcBatch, EqualsGrejcAndCmtmulToTheBitOnEveryInstructionSet) {
  std::mt19937 rng(20240611);
  const int counts[] = {1, 2, 7, 8, 9, 31, 63, 64, 65, 101, 130, 404};
  for (GreenIsa isa : available_isas()) {
    for (int n : counts) {
      for (int rep = 0; rep < 12; ++rep) {
        const Batch b = random_batch(rng, n);
        std::vector<CVec> W(static_cast<std::size_t>(n));
        field::GREJC_BATCH_ISA(isa, b.P, b.R.data(), b.V.data(), n, b.k, W.data());
        for (int i = 0; i < n; ++i) {
          const CVec want = reference(b.P, b.R[i], b.k, b.V[i]);
          expect_same_bits(want, W[i],
                           std::string(isa_name(isa)) + " n=" + std::to_string(n) + " source " +
                               std::to_string(i));
        }
        if (HasFailure()) return;
      }
    }
  }
}

// The entry without a choice takes one of the sets above; it must agree
// with them as well, and it writes exactly n results.
TEST(GrejcBatch, DefaultEntryMatchesAndWritesOnlyItsResults) {
  std::mt19937 rng(7);
  const int n = 77;
  const Batch b = random_batch(rng, n);
  const cplx sentinel(123.0f, -456.0f);
  std::vector<CVec> W(n + 1, CVec{sentinel, sentinel, sentinel});
  field::GREJC_BATCH(b.P, b.R.data(), b.V.data(), n, b.k, W.data());
  for (int i = 0; i < n; ++i) {
    expect_same_bits(reference(b.P, b.R[i], b.k, b.V[i]), W[i], "source " + std::to_string(i));
  }
  for (int c = 0; c < 3; ++c) EXPECT_EQ(W[n][c], sentinel);
  field::GREJC_BATCH(b.P, b.R.data(), b.V.data(), 0, b.k, W.data());
  expect_same_bits(reference(b.P, b.R[0], b.k, b.V[0]), W[0], "after n = 0");
}

// On the z axis the product has the closed form of the dyadic: x and y
// moments see g (1 - 1/(kd)^2 - j/(kd)), a z moment g (2/(kd)^2 + 2j/(kd)).
TEST(GrejcBatch, OnTheAxisGivesTheClosedForm) {
  const double k = 2.0 * 3.141593 / 0.1;
  const RVec P = {0.0f, 0.0f, 0.0f};
  const float dist[] = {0.003f, 0.02f, 0.37f};
  RVec R[3];
  CVec V[3];
  for (int i = 0; i < 3; ++i) {
    R[i] = {0.0f, 0.0f, -dist[i]};
    V[i] = {cplx(1.0f, 0.0f), cplx(0.0f, 0.0f), cplx(0.0f, 1.0f)};
  }
  CVec W[3];
  for (GreenIsa isa : available_isas()) {
    field::GREJC_BATCH_ISA(isa, P, R, V, 3, static_cast<float>(k), W);
    for (int i = 0; i < 3; ++i) {
      const double kd = k * dist[i];
      const std::complex<double> g =
          std::exp(std::complex<double>(0.0, -kd)) / (4.0 * 3.14159265358979 * dist[i]);
      const std::complex<double> wx = g * std::complex<double>(1.0 - 1.0 / (kd * kd), -1.0 / kd);
      const std::complex<double> wz =
          g * std::complex<double>(2.0 / (kd * kd), 2.0 / kd) * std::complex<double>(0.0, 1.0);
      const double tol = 1e-4 * std::abs(wz) + 1e-4 * std::abs(wx);
      EXPECT_NEAR(W[i][0].real(), wx.real(), tol) << isa_name(isa) << " d=" << dist[i];
      EXPECT_NEAR(W[i][0].imag(), wx.imag(), tol) << isa_name(isa) << " d=" << dist[i];
      EXPECT_EQ(W[i][1], cplx(0.0f, 0.0f));
      EXPECT_NEAR(W[i][2].real(), wz.real(), tol) << isa_name(isa) << " d=" << dist[i];
      EXPECT_NEAR(W[i][2].imag(), wz.imag(), tol) << isa_name(isa) << " d=" << dist[i];
    }
  }
}

}  // namespace
