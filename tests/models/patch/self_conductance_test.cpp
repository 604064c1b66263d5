// The self-conductance as Re Y11 of the element's own perimeter current:
// against the disc's tabulated self term, against the power the same current
// radiates, under scaling, against the pattern-integral G, and through the
// coupling of two distant patches against the product of their patterns.
#include "patch/self_conductance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "patch/circle.h"
#include "patch/kernel.h"
#include "patch/rect.h"
#include "tests/support/patch_far_field.h"
#include "tests/support/self_term_tables.h"
#include "tests/support/two_port.h"

namespace {

using cd = std::complex<double>;
using patch::cplx;

constexpr double PI = 3.14159265358979323846;
constexpr double C_CM = 29.97925;

double rel(double got, double want) { return std::fabs(got - want) / std::fabs(want); }

// The disc's rim as one smooth piece, with the rim current of the program.
std::vector<patch::ContourPiece> disc_rim(float a) {
  return {{2 * PI * a, [a](double s) {
             field::RVec R;
             field::CVec V;
             mccirc::CPPERM(static_cast<float>(s), a, R, V, 0.0f);
             patch::ContourSample q;
             for (int i = 0; i < 3; ++i) {
               q.R[i] = R[i];
               q.V[i] = V[i].real();
             }
             return q;
           }}};
}

TEST(SelfConductance, DiscRimReproducesTheTabulatedSelfTermAtEveryRow) {
  // The table's G = 4 / Rt^2 is the self-reaction of the rim current.
  const double f = 3.0, lambda_m = 0.01 * C_CM / f;
  for (std::size_t i = 0; i < testsupport::CI_X.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "a/lambda " << testsupport::CI_X[i]);
    const float a = static_cast<float>(testsupport::CI_X[i] * lambda_m);
    const double want = 4.0 / (testsupport::CI_RT[i] * testsupport::CI_RT[i]);
    EXPECT_LT(rel(patch::contour_conductance(disc_rim(a), f), want), 2e-3);
  }
}

TEST(SelfConductance, RectangleEqualsThePowerItsCurrentRadiates) {
  struct Case {
    double l, w;  // sides in wavelengths
    float f;
  };
  // Tiny to a wavelength and more, narrow and wide, and a length beyond half
  // a wavelength where the pattern's shape term passes its pole.
  const Case cases[] = {{0.48, 0.64, 4.8f}, {0.02, 0.03, 3.0f}, {0.1, 0.4, 1.0f},
                        {0.36, 0.4, 10.0f}, {0.52, 0.4, 2.4f},  {0.5, 0.5, 3.0f},
                        {0.3, 1.2, 6.0f},   {1.3, 0.7, 3.0f},   {0.8, 0.15, 9.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "L/lambda " << c.l << " W/lambda " << c.w);
    const double lambda_cm = C_CM / c.f;
    const float L = static_cast<float>(c.l * lambda_cm), W = static_cast<float>(c.w * lambda_cm);
    const float G = patch::rect_self_conductance(L, W, c.f);
    EXPECT_LT(rel(G, testsupport::radiated_conductance(L, W, c.f)), 1e-4) << G;
  }
}

TEST(SelfConductance, DependsOnlyOnTheSizesInWavelengths) {
  struct Case {
    float L, W, f;
  };
  const Case cases[] = {{3.0f, 4.0f, 4.8f}, {2.9f, 2.9f, 3.1f}, {6.0f, 1.5f, 9.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.L << " x " << c.W << " cm at " << c.f << " GHz");
    const float G = patch::rect_self_conductance(c.L, c.W, c.f);
    EXPECT_LT(rel(patch::rect_self_conductance(10 * c.L, 10 * c.W, c.f / 10), G), 1e-5);
    EXPECT_LT(rel(patch::rect_self_conductance(c.L / 10, c.W / 10, c.f * 10), G), 1e-5);
  }
}

TEST(SelfConductance, PatternIntegralDiffersFromTheSelfReactionAsMeasured) {
  // G of the pattern integral over Re Y11 of the currents, at W = 0.4 lambda,
  // to the two digits it was measured with.
  struct Case {
    float l;
    double ratio;
  };
  const Case cases[] = {{0.10f, 0.77}, {0.20f, 0.81}, {0.30f, 0.90}, {0.36f, 1.00},
                        {0.40f, 1.10}, {0.46f, 1.29}, {0.50f, 1.45}, {0.52f, 1.53}};
  const float f = 3.0f, lambda_cm = 29.97925f / f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "L/lambda " << c.l);
    float G_pattern = 0.0f;
    patch::MPPRD(0.4f * lambda_cm, c.l * lambda_cm, f, G_pattern);
    const float G = patch::rect_self_conductance(c.l * lambda_cm, 0.4f * lambda_cm, f);
    EXPECT_NEAR(G_pattern / G, c.ratio, 0.006);
  }
}

using testsupport::coupling_db;

TEST(SelfConductance, DistantPatchesCoupleAsTheProductOfTheirPatterns) {
  // 0.3 x 0.4 wavelengths: the E-plane pattern does not vanish (it would at a
  // length of half a wavelength). Along y the linear current radiates
  // nothing in the plane, so the directions are off that axis.
  const float f = 3.0f;
  const double lambda_cm = C_CM / f;
  const float L = static_cast<float>(0.3 * lambda_cm), W = static_cast<float>(0.4 * lambda_cm);
  const float G = patch::rect_self_conductance(L, W, f);
  const double G_radiated = testsupport::radiated_conductance(L, W, f);
  for (double alpha_deg : {0.0, 30.0, 60.0, 150.0}) {
    SCOPED_TRACE(testing::Message() << "alpha " << alpha_deg);
    const double alpha = alpha_deg * PI / 180;
    auto y21 = [&](double D_wavelengths) {
      const double D_cm = D_wavelengths * lambda_cm;
      return patch::RMUTAL(L, W, G, L, W, f, static_cast<float>(D_cm * std::cos(alpha)),
                           static_cast<float>(D_cm * std::sin(alpha)), 21, 0.0f);
    };
    auto ratio = [&](double D_wavelengths) {
      const cplx got = y21(D_wavelengths);
      return cd(got.real(), got.imag()) /
             testsupport::far_field_y21(L, W, f, D_wavelengths * lambda_cm, alpha);
    };
    // What the far field leaves out (the near-field terms of the dyadic,
    // the spread of the distances over the perimeters) falls off as 1/D, and
    // most slowly where the pattern is mostly along the line of centres; so
    // removing that term from two separations leaves the product alone.
    const double D = 25;
    const cd q1 = ratio(D), q2 = ratio(2 * D);
    EXPECT_LT(std::abs(2.0 * q2 - q1 - 1.0), 1e-3) << q1 << " " << q2;
    // The coupling with this G is the coupling of the patterns normalised by
    // the power they radiate: 20 log10(|Y21| / 2G) for |Y21| << G.
    const double far_db =
        20 * std::log10(std::abs(testsupport::far_field_y21(L, W, f, 4 * D * lambda_cm, alpha)) /
                        (2 * G_radiated));
    EXPECT_NEAR(coupling_db(G, y21(4 * D)), far_db, 0.01);
  }
}

TEST(SelfConductance, SizesItCannotIntegrateAreNamedOrRefused) {
  // Not finite or not positive: no G, for the caller's check to report.
  for (auto [L, W, f] : {std::tuple{0.0f, 4.0f, 4.8f},
                         {3.0f, -4.0f, 4.8f},
                         {3.0f, 4.0f, 0.0f},
                         {INFINITY, 4.0f, 4.8f},
                         {3.0f, NAN, 4.8f}}) {
    EXPECT_TRUE(std::isnan(patch::rect_self_conductance(L, W, f))) << L << " " << W << " " << f;
  }
  // Sides up to 20 wavelengths are integrated; a longer one is named.
  const float f = 3.0f, lambda_cm = 29.97925f / f;
  EXPECT_EQ(patch::rect_self_conductance_problem(0.5f * lambda_cm, 0.4f * lambda_cm, f), "");
  EXPECT_EQ(patch::rect_self_conductance_problem(19.9f * lambda_cm, 19.9f * lambda_cm, f), "");
  EXPECT_EQ(patch::rect_self_conductance_problem(INFINITY, 4.0f, f), "");
  for (auto [l, w] : {std::pair{20.5f, 0.4f}, {0.5f, 21.0f}}) {
    const std::string problem =
        patch::rect_self_conductance_problem(l * lambda_cm, w * lambda_cm, f);
    EXPECT_NE(problem.find("self-conductance"), std::string::npos) << problem;
    EXPECT_NE(problem.find("at most 20 wavelengths"), std::string::npos) << problem;
  }
  // The longest side still gives a finite, positive G.
  const float G = patch::rect_self_conductance(19.9f * lambda_cm, 0.4f * lambda_cm, f);
  EXPECT_TRUE(std::isfinite(G) && G > 0.0f) << G;
  // The contour routine gives no G for a piece of negative length or a
  // frequency of 0, and refuses what it would take too long over.
  std::vector<patch::ContourPiece> bent = disc_rim(0.02f);
  bent.push_back({-0.01, bent[0].at});
  EXPECT_TRUE(std::isnan(patch::contour_conductance(bent, f)));
  EXPECT_TRUE(std::isnan(patch::contour_conductance(disc_rim(0.02f), 0.0)));
  EXPECT_THROW(patch::contour_conductance(disc_rim(0.01f * 17 * lambda_cm), f),
               std::invalid_argument);
}

}  // namespace
