// The field kernel: every instruction set against the scalar template to
// the bit, in both layouts and at every count around the vector widths; the
// scalar template against GREJC followed by CMTMUL within the stated
// tolerance, over random geometry and at a wire radius; and the choice of
// the instruction set.
#include "field/kernel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "field/green.h"
#include "tests/support/isa.h"

namespace {

using field::cplx;
using field::CVec;
using field::Isa;
using field::RVec;
using cd = std::complex<double>;

void expect_same_bits(const CVec& want, const CVec& got, const std::string& where) {
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(want[c]), std::bit_cast<std::uint64_t>(got[c]))
        << where << " component " << c << ": " << want[c] << " vs " << got[c];
  }
}

// Sources round field points at distances from a tenth of a millimetre to
// 10^top metres (kd from 1e-3 to beyond 1e5 at the wavenumbers below, past
// the fast reduction of the sine and cosine), some in a common plane or on
// an axis, where components of R - r are zeros with a sign; moments with
// zeros of both signs.
struct Geometry {
  std::vector<RVec> R, r;
  std::vector<CVec> V;
};

Geometry random_geometry(std::mt19937& rng, int n, float top = 1.5f) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> decade(-4.0f, top);
  std::uniform_int_distribution<int> kind(0, 5);
  Geometry g;
  for (int i = 0; i < n; ++i) {
    const RVec R = {unit(rng), unit(rng), kind(rng) < 2 ? 0.0f : unit(rng)};
    const float scale = std::pow(10.0f, decade(rng));
    RVec u = {unit(rng) * scale, unit(rng) * scale, unit(rng) * scale};
    switch (kind(rng)) {
      case 0:
        u[2] = 0.0f;
        break;
      case 1:
        u[1] = u[2] = -0.0f;
        break;
      case 2:
        u[0] = -0.0f;
        break;
      default:
        break;
    }
    if (u[0] == 0.0f && u[1] == 0.0f && u[2] == 0.0f) u[0] = scale;
    g.R.push_back(R);
    g.r.push_back({R[0] - u[0], R[1] - u[1], R[2] - u[2]});
    CVec v;
    for (int c = 0; c < 3; ++c) {
      const int z = kind(rng);
      v[c] = cplx(z == 0 ? 0.0f : unit(rng), z == 1 ? -0.0f : unit(rng));
    }
    g.V.push_back(v);
  }
  return g;
}

// The products of field points along a wire of radius 5 mm with the
// elements of its axis, as in a self impedance: kd about 0.03 and the two
// near-field terms cancelling almost completely at some offsets.
Geometry wire_radius() {
  Geometry g;
  for (int i = 0; i < 400; ++i) {
    const float x = 0.25f * static_cast<float>(i) / 400.0f - 0.125f;
    g.R.push_back({x, 0.005f, 0.0f});
    g.r.push_back({0.0005f * static_cast<float>(i % 40) - 0.01f + x, 0.0f, 0.0f});
    g.V.push_back({cplx(0.001f, 0.0f), cplx(0.0f, 0.0f), cplx(0.0f, 0.0f)});
  }
  return g;
}

CVec literal(const RVec& R, const RVec& r, float k, const CVec& V) {
  field::CMat G;
  field::GREJC(R, r, k, G);
  CVec w;
  field::CMTMUL(G, V, w);
  return w;
}

// The size of the two terms of the product, |g (1 - b)| |V| + |g (a + b)| |V|,
// in double precision.
double term_size(const RVec& R, const RVec& r, double k, const CVec& V) {
  double s = 0, v = 0;
  for (int c = 0; c < 3; ++c) {
    s += (double(R[c]) - r[c]) * (double(R[c]) - r[c]);
    v += std::norm(cd(V[c]));
  }
  const double d = std::sqrt(s), x = 1.0 / (k * d);
  return (std::hypot(1.0 - x * x, x) + std::hypot(3.0 * x * x - 1.0, 3.0 * x)) * std::sqrt(v) /
         (4.0 * 3.14159265358979 * d);
}

// The tolerance of a product against GREJC and CMTMUL, relative to the size
// of its terms.
constexpr double TOLERANCE = 1e-6;

TEST(FieldKernel, ProductsAgreeWithGrejcThenCmtmul) {
  std::mt19937 rng(20240611);
  for (float k : {6.283186f, 100.6f, 2.0f * 3.141593f / 0.05f}) {
    for (const Geometry& g : {random_geometry(rng, 20000, 4.5f), wire_radius()}) {
      double worst = 0;
      for (std::size_t i = 0; i < g.R.size(); ++i) {
        CVec w;
        field::dyadic(g.R[i], g.r[i], k, g.V[i], w);
        const CVec want = literal(g.R[i], g.r[i], k, g.V[i]);
        const double size = term_size(g.R[i], g.r[i], k, g.V[i]);
        for (int c = 0; c < 3; ++c) {
          worst = std::max(worst, std::abs(cd(w[c]) - cd(want[c])) / size);
        }
      }
      EXPECT_LT(worst, TOLERANCE) << "k " << k;
    }
  }
}

TEST(FieldKernel, OnTheAxisTheProductHasTheClosedForm) {
  // R - r = (0, 0, d): an x moment sees g (1 - 1/(kd)^2 - j/(kd)), a z moment
  // g (2/(kd)^2 + 2j/(kd)); nothing turns into y.
  const double k = 2.0 * 3.14159265358979 / 0.1;
  for (double d : {0.003, 0.02, 0.37, 40.0}) {
    const RVec R = {0.0f, 0.0f, static_cast<float>(d)}, r = {0.0f, 0.0f, 0.0f};
    const CVec V = {cplx(1.0f, 0.0f), cplx(0.0f, 0.0f), cplx(0.0f, 1.0f)};
    CVec w;
    field::dyadic(R, r, static_cast<float>(k), V, w);
    const double kd = k * d;
    const cd g = std::exp(cd(0.0, -kd)) / (4.0 * 3.14159265358979 * d);
    const cd wx = g * cd(1.0 - 1.0 / (kd * kd), -1.0 / kd);
    const cd wz = g * cd(2.0 / (kd * kd), 2.0 / kd) * cd(0.0, 1.0);
    const double tol = 2e-6 * (std::abs(wx) + std::abs(wz)) + 1e-7 * kd * std::abs(g);
    EXPECT_LT(std::abs(cd(w[0]) - wx), tol) << d;
    EXPECT_EQ(w[1], cplx(0.0f, 0.0f)) << d;
    EXPECT_LT(std::abs(cd(w[2]) - wz), tol) << d;
  }
}

// Each vector width against the scalar template, one instance per set.
class KernelWidth : public testsupport::IsaTest<> {};

TEST_P(KernelWidth, GivesTheScalarBitsPairByPair) {
  const Isa isa = GetParam();
  std::mt19937 rng(7);
  for (int n : {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 65, 404}) {
    const Geometry g = random_geometry(rng, n);
    std::vector<CVec> want(g.R.size()), got(g.R.size());
    field::dyadic_pairs(Isa::SCALAR, g.R.data(), g.r.data(), g.V.data(), n, 33.0f, want.data());
    field::dyadic_pairs(isa, g.R.data(), g.r.data(), g.V.data(), n, 33.0f, got.data());
    for (int i = 0; i < n; ++i) {
      expect_same_bits(want[i], got[i],
                       std::string(field::isa_name(isa)) + " n=" + std::to_string(n) + " pair " +
                           std::to_string(i));
    }
    if (HasFailure()) return;
  }
}

// A perimeter of sources at one field point, and the points of a line over
// a table, at counts around the widths of the sets.
TEST_P(KernelWidth, GivesTheScalarBitsInBothLayouts) {
  const Isa isa = GetParam();
  std::mt19937 rng(11);
  for (int n : {1, 15, 16, 17, 31, 32, 33, 48, 101, 404}) {
    const Geometry g = random_geometry(rng, n);
    field::SourceArrays<404> sources;
    for (int i = 0; i < n; ++i) sources.add(g.r[i], g.V[i]);
    const field::DyadicSources S = sources.sources();
    ASSERT_EQ(S.n % 16, 0);
    for (const RVec& P : {g.R[0], RVec{0.3f, -0.2f, 0.0f}, RVec{12.0f, 5.0f, 1.0f}}) {
      CVec want, got;
      field::dyadic_sum(Isa::SCALAR, P, S, 21.0f, want);
      field::dyadic_sum(isa, P, S, 21.0f, got);
      expect_same_bits(want, got,
                       std::string("sum ") + field::isa_name(isa) + " n=" + std::to_string(n));
    }
    for (int m : {1, 2, 5, 8, 16, 31, 33, 67}) {
      const Geometry p = random_geometry(rng, m);
      std::vector<CVec> want(m), got(m);
      field::dyadic_fields(Isa::SCALAR, p.R.data(), m, g.r.data(), g.V.data(), n, 21.0f,
                           want.data());
      field::dyadic_fields(isa, p.R.data(), m, g.r.data(), g.V.data(), n, 21.0f, got.data());
      for (int j = 0; j < m; ++j) {
        expect_same_bits(want[j], got[j],
                         std::string("fields ") + field::isa_name(isa) + " n=" + std::to_string(n) +
                             " m=" + std::to_string(m) + " point " + std::to_string(j));
      }
    }
    if (HasFailure()) return;
  }
}

// The sums are the sums of the products: against GREJC and CMTMUL summed in
// double precision, within the tolerance of the terms.
TEST(FieldKernel, SumsAreSumsOfTheProducts) {
  std::mt19937 rng(13);
  const Geometry g = random_geometry(rng, 250);
  field::SourceArrays<250> sources;
  for (int i = 0; i < 250; ++i) sources.add(g.r[i], g.V[i]);
  const field::DyadicSources S = sources.sources();
  const float k = 9.0f;
  const RVec points[] = {{0.2f, 0.1f, 0.0f}, {-0.7f, 0.4f, 0.3f}, {3.0f, -2.0f, 1.0f}};
  std::vector<CVec> fields(3);
  field::dyadic_fields(points, 3, g.r.data(), g.V.data(), 250, k, fields.data());
  for (int j = 0; j < 3; ++j) {
    cd want[3] = {0.0, 0.0, 0.0};
    double size = 0;
    for (int i = 0; i < 250; ++i) {
      const CVec w = literal(points[j], g.r[i], k, g.V[i]);
      for (int c = 0; c < 3; ++c) want[c] += cd(w[c]);
      size += term_size(points[j], g.r[i], k, g.V[i]);
    }
    CVec sum;
    field::dyadic_sum(points[j], S, k, sum);
    for (int c = 0; c < 3; ++c) {
      EXPECT_LT(std::abs(cd(sum[c]) - want[c]), 2 * TOLERANCE * size) << j << " " << c;
      EXPECT_LT(std::abs(cd(fields[j][c]) - want[c]), 2 * TOLERANCE * size) << j << " " << c;
    }
  }
  // No sources: nothing.
  field::SourceArrays<16> none;
  none.add(g.r[0], CVec{});
  CVec zero;
  field::dyadic_sum(points[0], none.sources(), k, zero);
  EXPECT_EQ(zero, CVec{});
}

INSTANTIATE_TEST_SUITE_P(Isa, KernelWidth, testing::ValuesIn(testsupport::VECTOR_ISAS),
                         testsupport::isa_param_name);

// Every set, the scalar template with them.
class KernelSet : public testsupport::IsaTest<> {};

TEST_P(KernelSet, ASourceOnTheFieldPointGivesNoFiniteField) {
  const Isa isa = GetParam();
  const RVec P = {0.1f, 0.2f, 0.0f};
  const CVec V = {cplx(1.0f, 0.0f), cplx(0.5f, 0.0f), cplx(0.0f, 0.0f)};
  field::SourceArrays<3> sources;
  sources.add({0.3f, 0.2f, 0.0f}, V);
  sources.add(P, V);
  CVec W;
  field::dyadic_sum(isa, P, sources.sources(), 6.0f, W);
  EXPECT_FALSE(std::isfinite(W[0].real()) && std::isfinite(W[0].imag())) << isa_name(isa);
  field::dyadic_fields(isa, &P, 1, &P, &V, 1, 6.0f, &W);
  EXPECT_FALSE(std::isfinite(W[0].real()) && std::isfinite(W[0].imag())) << isa_name(isa);
}

INSTANTIATE_TEST_SUITE_P(Isa, KernelSet, testing::ValuesIn(field::ALL_ISAS),
                         testsupport::isa_param_name);

TEST(FieldKernel, TheInstructionSetIsChosenByMcCpuOrTheCpu) {
  const Isa widest = field::isa_available(Isa::AVX512) ? Isa::AVX512
                     : field::isa_available(Isa::AVX2) ? Isa::AVX2
                                                       : Isa::BASELINE;
  EXPECT_EQ(field::isa_for(nullptr), widest);
  EXPECT_EQ(field::isa_for("avx1024"), widest);
  EXPECT_EQ(field::isa_for("scalar"), Isa::SCALAR);
  EXPECT_EQ(field::isa_for("baseline"), Isa::BASELINE);
  // A set the CPU lacks gives the widest below it.
  EXPECT_EQ(field::isa_for("avx2"), field::isa_available(Isa::AVX2) ? Isa::AVX2 : Isa::BASELINE);
  EXPECT_EQ(field::isa_for("avx512"), widest);

  const Isa before = field::kernel_isa();
  for (Isa isa : field::ALL_ISAS) {
    if (field::isa_available(isa)) {
      field::use_kernel_isa(isa);
      EXPECT_EQ(field::kernel_isa(), isa);
    } else {
      EXPECT_THROW(field::use_kernel_isa(isa), std::invalid_argument);
    }
  }
  field::use_kernel_isa(before);
}

}  // namespace
