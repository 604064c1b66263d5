// Square and circular patch models: the self-term tables, the rim current,
// the mutual admittance against an independent double-precision reaction
// sum, its symmetries, and the far-field fall-off of two distant discs.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "field/green.h"
#include "patch/circle.h"
#include "patch/kernel.h"
#include "patch/square.h"
#include "tests/support/self_term_tables.h"
#include "tests/support/two_port.h"

namespace {

using cd = std::complex<double>;
using field::cplx;

constexpr double PI = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// The two self-term tables.

using testsupport::CI_RT;
using testsupport::CI_X;
using testsupport::SQ_RT;
using testsupport::SQ_X;

// Quadratic through rows first..first+2 (1-based), evaluated at x.
double quadratic(const std::vector<double>& X, const std::vector<double>& Y, int first, double x) {
  double sum = 0;
  for (int j = 0; j < 3; ++j) {
    double term = Y[first - 1 + j];
    for (int l = 0; l < 3; ++l) {
      if (l != j) term *= (x - X[first - 1 + l]) / (X[first - 1 + j] - X[first - 1 + l]);
    }
    sum += term;
  }
  return sum;
}

double g_of_rt(double Rt) { return 1.0 / ((Rt / 2) * (Rt / 2)); }

TEST(SelfTermTables, EveryRowGivesItsTabulatedConductance) {
  for (size_t i = 0; i < SQ_X.size(); ++i) {
    const double want = g_of_rt(SQ_RT[i]);
    EXPECT_NEAR(mcsqr::RRADCN(static_cast<float>(SQ_X[i])), want, 2e-5 * want)
        << "square row " << i + 1;
  }
  for (size_t i = 0; i < CI_X.size(); ++i) {
    const double want = g_of_rt(CI_RT[i]);
    EXPECT_NEAR(mccirc::CRADCN(static_cast<float>(CI_X[i])), want, 2e-5 * want)
        << "circle row " << i + 1;
  }
  // The figures quoted for the two programs, each at a row of its table,
  // where G = 1 / (Rt / 2)^2 = 4 / Rt^2: the square's row x = 0.30 holds
  // Rt = 42.296, so G = 4 / 42.296^2 = 0.0022360; the disc's row x = 0.20
  // holds Rt = 41.173, so G = 4 / 41.173^2 = 0.0023596.
  EXPECT_NEAR(mcsqr::RRADCN(0.30f), 0.002236, 5e-7);
  EXPECT_NEAR(mccirc::CRADCN(0.2f), 0.00236, 5e-6);
}

struct WindowCase {
  const char* name;
  bool square;
  double x;
  int first_row;  // the three rows the value must come from
  int other_row;  // a neighbouring window that must give another value
};

TEST(SelfTermTables, InterpolatesAndExtrapolatesThroughTheRightRows) {
  const WindowCase cases[] = {
      {"square inside", true, 0.31, 11, 10}, {"square below", true, 0.05, 1, 2},
      {"square above", true, 0.60, 20, 19},  {"circle inside", false, 0.215, 16, 15},
      {"circle below", false, 0.03, 1, 2},   {"circle above", false, 0.36, 23, 22},
  };
  for (const auto& c : cases) {
    const auto& X = c.square ? SQ_X : CI_X;
    const auto& Y = c.square ? SQ_RT : CI_RT;
    const double want = g_of_rt(quadratic(X, Y, c.first_row, c.x));
    const double other = g_of_rt(quadratic(X, Y, c.other_row, c.x));
    const float x = static_cast<float>(c.x);
    const double got = c.square ? mcsqr::RRADCN(x) : mccirc::CRADCN(x);
    EXPECT_NEAR(got, want, 2e-5 * want) << c.name;
    // The case tells the windows apart.
    EXPECT_GT(std::fabs(other - want), 1e-4 * want) << c.name;
  }
}

TEST(SelfTermTables, UnusableExtrapolationIsNamed) {
  // Above the circle table the parabola through its last three rows falls to
  // zero; find where, independently of the code.
  double lo = 0.30, hi = 2.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    (quadratic(CI_X, CI_RT, 23, mid) > 0 ? lo : hi) = mid;
  }
  const double root = lo;  // about 0.63
  ASSERT_GT(root, 0.5);
  ASSERT_LT(root, 0.8);
  const float f = 3.0f;
  const double lambda_cm = 29.97925 / f;
  EXPECT_EQ(mccirc::self_term_problem(static_cast<float>(0.25 * lambda_cm), f), "");
  EXPECT_EQ(mccirc::self_term_problem(static_cast<float>((root - 0.01) * lambda_cm), f), "");
  const std::string msg =
      mccirc::self_term_problem(static_cast<float>((root + 0.01) * lambda_cm), f);
  EXPECT_NE(msg.find("a/lambda"), std::string::npos) << msg;
  EXPECT_NE(msg.find("0.06 to 0.30"), std::string::npos) << msg;

  // The square table stays positive on both sides; only a ratio beyond any
  // float gives no self term.
  EXPECT_EQ(mcsqr::self_term_problem(0.01f, 1.0f), "");
  EXPECT_EQ(mcsqr::self_term_problem(30.0f, 30.0f), "");
  const std::string sq = mcsqr::self_term_problem(1e30f, 1.0f);
  EXPECT_NE(sq.find("L/lambda"), std::string::npos) << sq;
  EXPECT_NE(sq.find("0.10 to 0.52"), std::string::npos) << sq;
}

TEST(Overlap, OutlinesThatMeetAreFlagged) {
  struct Case {
    bool square;
    float size, x, y;
    bool meet;
  };
  const Case cases[] = {
      {true, 2.0f, 2.0f, 0.0f, true},                                        // edges touch
      {true, 2.0f, 2.001f, 0.0f, false},  {true, 2.0f, -2.0f, -2.0f, true},  // corners touch
      {true, 2.0f, 1.5f, 2.1f, false},    {true, 2.0f, 1.9f, -1.5f, true},
      {false, 1.0f, 2.0f, 0.0f, true},                                      // rims touch
      {false, 1.0f, 0.0f, -2.01f, false}, {false, 1.0f, 1.4f, 1.4f, true},  // 1.98 apart
      {false, 1.0f, 1.5f, 1.4f, false},  // 2.05 apart: a square would meet
  };
  for (const auto& c : cases) {
    const bool got =
        c.square ? mcsqr::patches_meet(c.size, c.x, c.y) : mccirc::patches_meet(c.size, c.x, c.y);
    EXPECT_EQ(got, c.meet) << (c.square ? "square " : "disc ") << c.x << "," << c.y;
  }
}

TEST(CPPERM, RimCurrentAtZeroAndQuarterTurn) {
  const float r2 = 1.0f / std::sqrt(2.0f);
  struct Case {
    float phi, p;
    cplx vx, vy;
  };
  const Case cases[] = {
      {0.0f, 0.0f, {0, 0}, {1, 0}},
      {0.0f, 1.0f, {0, 0}, {r2, 0}},
      {0.0f, -1.0f, {0, 0}, {r2, 0}},
      {1.5707963f, 0.0f, {0, 0}, {0, 0}},
      {1.5707963f, 1.0f, {0, -r2}, {0, 0}},
      {1.5707963f, -1.0f, {0, r2}, {0, 0}},
      // Half way: the two modes with equal weight.
      {0.7853982f, 1.0f, {-0.5f * r2, -0.5f * r2}, {0.5f * r2, 0.5f * r2}},
  };
  const float a = 0.03f;
  for (const auto& c : cases) {
    field::RVec R;
    field::CVec V;
    mccirc::CPPERM(c.phi * a, a, R, V, c.p);
    EXPECT_NEAR(R[0], a * std::cos(c.phi), 1e-7f);
    EXPECT_NEAR(R[1], a * std::sin(c.phi), 1e-7f);
    EXPECT_EQ(R[2], 0.0f);
    EXPECT_NEAR(std::abs(V[0] - c.vx), 0.0f, 1e-6f) << c.phi << " p " << c.p;
    EXPECT_NEAR(std::abs(V[1] - c.vy), 0.0f, 1e-6f) << c.phi << " p " << c.p;
    EXPECT_EQ(V[2], cplx(0.0f, 0.0f));
  }
}

// ---------------------------------------------------------------------------
// Independent reaction sum in double precision: Y21 = 2 j omega eps0 times the
// sum over both contours' samples of w_i w_j V2_i . G(P_i - R_j) . V1_j, with
// the free-space dyadic written from (I + grad grad / k^2) e^{-jkd}/(4 pi d).

struct Sample {
  double x, y;  // metres, patch centre at the origin
  cd vx, vy;
  double w;  // quadrature weight
};

// Weights of the composite Simpson rule (odd n) or trapezoid rule (even n).
std::vector<double> rule_weights(int n, double h) {
  std::vector<double> w(n);
  for (int i = 0; i < n; ++i) {
    if (n % 2 == 1) {
      w[i] = (i == 0 || i == n - 1) ? h / 3 : (i % 2 == 1 ? 4 * h / 3 : 2 * h / 3);
    } else {
      w[i] = (i == 0 || i == n - 1) ? h / 2 : h;
    }
  }
  return w;
}

std::vector<Sample> disc_samples(double a, int n, double p) {
  const double h = 2 * PI * a / (n - 1);
  const auto w = rule_weights(n, h);
  std::vector<Sample> out;
  for (int i = 0; i < n; ++i) {
    const double phi = i * 2 * PI / (n - 1);
    const cd mode =
        p == 0 ? cd(std::cos(phi), 0) : cd(std::cos(phi), p * std::sin(phi)) / std::sqrt(2.0);
    out.push_back(
        {a * std::cos(phi), a * std::sin(phi), -mode * std::sin(phi), mode * std::cos(phi), w[i]});
  }
  return out;
}

// Perimeter of a square of side a, four edges of n points: the resonant mode
// (uniform on the edges across x, sin(pi x / a) along them) and, for p != 0,
// the same mode turned by a quarter turn, its tangential current continuous
// at the corners.
std::vector<Sample> square_samples(double a, int n, double p) {
  const double h = a / (n - 1);
  const auto w = rule_weights(n, h);
  const double r2 = std::sqrt(2.0);
  auto s = [a](double u) { return std::sin(PI * u / a); };
  std::vector<Sample> out;
  for (int k = 1; k <= 4; ++k) {
    for (int i = 0; i < n; ++i) {
      const double t = i * h;
      Sample q{};
      q.w = w[i];
      if (k == 1 || k == 3) {
        q.x = k == 1 ? a / 2 : -a / 2;
        q.y = t - a / 2;
        const double sign = k == 1 ? 1 : -1;
        q.vy = p == 0 ? cd(1, 0) : cd(1, sign * p * s(q.y)) / r2;
      } else {
        q.x = t - a / 2;
        q.y = k == 2 ? a / 2 : -a / 2;
        const double sign = k == 2 ? -1 : 1;
        q.vx = p == 0 ? cd(sign * s(q.x), 0) : cd(sign * s(q.x), -p) / r2;
      }
      out.push_back(q);
    }
  }
  return out;
}

cd reaction(const std::vector<Sample>& src, const std::vector<Sample>& obs, double f, double x_cm,
            double y_cm) {
  const double k = 2 * PI * f / 0.2997925;
  const double weps = 2 * PI * f * 0.008854185;
  cd sum = 0;
  for (const auto& o : obs) {
    const double px = o.x + 0.01 * x_cm, py = o.y + 0.01 * y_cm;
    for (const auto& s : src) {
      const double ux = px - s.x, uy = py - s.y;
      const double d = std::hypot(ux, uy);
      const double kd = k * d;
      const cd g = std::exp(cd(0, -kd)) / (4 * PI * d);
      const cd fi = 1.0 - cd(0, 1) / kd - 1.0 / (kd * kd);
      const cd fp = -1.0 + cd(0, 3) / kd + 3.0 / (kd * kd);
      const double nx = ux / d, ny = uy / d;
      const cd along = nx * s.vx + ny * s.vy;
      const cd gx = g * (fi * s.vx + fp * nx * along);
      const cd gy = g * (fi * s.vy + fp * ny * along);
      sum += o.w * s.w * (o.vx * gx + o.vy * gy);
    }
  }
  return cd(0, 2 * weps) * sum;
}

void expect_close(cplx got, cd want, double rel, const std::string& what) {
  EXPECT_LE(std::abs(cd(got.real(), got.imag()) - want), rel * std::abs(want))
      << what << ": got " << got << " want " << want;
}

using testsupport::coupling_db;

// f = 3 GHz: lambda = 9.993 cm.
constexpr float F = 3.0f;

// The sampled rules hold where the outlines stay more than five sample
// steps apart (side / (Nint - 1), 2 pi radius / (Nint - 1)); closer in, the
// near contact tests hold the models to the converged integral.
TEST(MutualAdmittance, SimpsonAndTrapezoidRulesMatchAnIndependentSum) {
  const float sq_side = 3.0f;  // cm
  const float disc_r = 1.9f;   // cm
  for (int n : {5, 4}) {
    for (float p : {0.0f, 1.0f, -1.0f}) {
      const std::string tag = "Nint " + std::to_string(n) + " p " + std::to_string(p);
      {
        const auto src = square_samples(0.01 * sq_side, n, p);
        const cd want = reaction(src, src, F, 8.5, 2.3);
        expect_close(mcsqr::SMUTAL(sq_side, sq_side, F, 8.5f, 2.3f, n, p), want, 1e-4,
                     "square " + tag);
      }
      {
        const auto src = disc_samples(0.01 * disc_r, n, p);
        const cd want = reaction(src, src, F, 24.0, -8.0);
        expect_close(mccirc::CMUTAL(disc_r, disc_r, F, 24.0f, -8.0f, n, p), want, 1e-4,
                     "disc " + tag);
      }
    }
  }
}

TEST(MutualAdmittance, DifferentSizesUseEachPatchItsOwnContour) {
  const int n = 7;
  const float p = 1.0f;
  const cd sq = reaction(square_samples(0.028, n, p), square_samples(0.035, n, p), F, 7.0, 1.0);
  expect_close(mcsqr::SMUTAL(2.8f, 3.5f, F, 7.0f, 1.0f, n, p), sq, 1e-4, "square");
  const cd ci = reaction(disc_samples(0.016, n, p), disc_samples(0.021, n, p), F, 6.0, 14.0);
  expect_close(mccirc::CMUTAL(1.6f, 2.1f, F, 6.0f, 14.0f, n, p), ci, 1e-4, "disc");
}

TEST(MutualAdmittance, SwappingThePatchesLeavesItUnchanged) {
  for (float p : {0.0f, 1.0f, -0.5f}) {
    const cplx sq = mcsqr::SMUTAL(2.8f, 3.4f, F, 4.0f, 2.5f, 21, p);
    const cplx sq_swapped = mcsqr::SMUTAL(3.4f, 2.8f, F, -4.0f, -2.5f, 21, p);
    expect_close(sq_swapped, cd(sq.real(), sq.imag()), 1e-4, "square p " + std::to_string(p));
    const cplx ci = mccirc::CMUTAL(1.7f, 2.0f, F, 3.0f, 3.5f, 21, p);
    const cplx ci_swapped = mccirc::CMUTAL(2.0f, 1.7f, F, -3.0f, -3.5f, 21, p);
    expect_close(ci_swapped, cd(ci.real(), ci.imag()), 1e-4, "disc p " + std::to_string(p));
  }
}

TEST(MutualAdmittance, ScalingSizeSeparationAndWavelengthTogetherLeavesItUnchanged) {
  for (float p : {0.0f, 1.0f}) {
    const std::string tag = "p " + std::to_string(p);
    const cplx sq = mcsqr::SMUTAL(3.0f, 3.0f, F, 4.5f, 1.5f, 15, p);
    const cplx sq10 = mcsqr::SMUTAL(30.0f, 30.0f, F / 10, 45.0f, 15.0f, 15, p);
    expect_close(sq10, cd(sq.real(), sq.imag()), 2e-4, "square " + tag);
    EXPECT_NEAR(mcsqr::RRADCN(0.03f / (0.2997925f / F)),
                mcsqr::RRADCN(0.3f / (0.2997925f / (F / 10))), 1e-8);
    const cplx ci = mccirc::CMUTAL(1.9f, 1.9f, F, 4.5f, 1.5f, 15, p);
    const cplx ci10 = mccirc::CMUTAL(19.0f, 19.0f, F / 10, 45.0f, 15.0f, 15, p);
    expect_close(ci10, cd(ci.real(), ci.imag()), 2e-4, "disc " + tag);
  }
}

// A quarter turn maps the resonant mode of either element onto its
// orthogonal mode: (cos phi + j p sin phi) turned is -j p times itself when
// p = +-1, for the rim and for the perimeter alike. Both elements pick up that
// factor, so along y the reaction is (-j p)^2 = -1 times the one along x, and
// the coupling in dB is the same.
TEST(MutualAdmittance, CircularPolarizationCouplesAlikeAlongXAndY) {
  const float L = 3.0f, a = 1.9f;
  const float Gs = mcsqr::RRADCN(L / (29.97925f / F));
  const float Gc = mccirc::CRADCN(a / (29.97925f / F));
  for (float d : {6.5f, 15.0f}) {
    for (float p : {1.0f, -1.0f}) {
      const std::string tag = "d " + std::to_string(d) + " p " + std::to_string(p);
      const cplx sx = mcsqr::SMUTAL(L, L, F, d, 0.0f, 21, p);
      const cplx sy = mcsqr::SMUTAL(L, L, F, 0.0f, d, 21, p);
      expect_close(-sy, cd(sx.real(), sx.imag()), 1e-4, "square " + tag);
      EXPECT_NEAR(coupling_db(Gs, sx), coupling_db(Gs, sy), 1e-3f) << "square " << tag;
      // 41 rim points: a quarter turn maps the samples onto samples.
      const cplx cx = mccirc::CMUTAL(a, a, F, d, 0.0f, 41, p);
      const cplx cy = mccirc::CMUTAL(a, a, F, 0.0f, d, 41, p);
      expect_close(-cy, cd(cx.real(), cx.imag()), 1e-4, "disc " + tag);
      EXPECT_NEAR(coupling_db(Gc, cx), coupling_db(Gc, cy), 1e-3f) << "disc " << tag;
    }
  }
  // Linear polarization is not symmetric: at 1.5 wavelengths the E-plane
  // coupling is several dB above the H-plane one.
  const float d = 15.0f;
  EXPECT_GT(coupling_db(Gs, mcsqr::SMUTAL(L, L, F, d, 0.0f, 21, 0.0f)) -
                coupling_db(Gs, mcsqr::SMUTAL(L, L, F, 0.0f, d, 21, 0.0f)),
            5.0f);
  EXPECT_GT(coupling_db(Gc, mccirc::CMUTAL(a, a, F, d, 0.0f, 41, 0.0f)) -
                coupling_db(Gc, mccirc::CMUTAL(a, a, F, 0.0f, d, 41, 0.0f)),
            5.0f);
}

// Far apart, the dyadic tends to (I - u u) e^{-jkD}/(4 pi D) and the reaction
// splits into the product of the two discs' far-field patterns. A rim current
// w(phi) phi^ radiates, along the in-plane direction u at angle alpha, the
// vector pattern a Int w(phi) cos(phi - alpha) e^{jka cos(phi - alpha)} dphi
// along z x u. Only cos(phi - alpha)-weighted parts survive the integral:
//   Int cos^2(psi) e^{jz cos psi} dpsi = pi (J0(z) - J2(z)),
// so with w = (cos phi + j p sin phi)/sqrt 2 the pattern is
// pi a (J0 - J2)(ka) (cos alpha + j p sin alpha)/sqrt 2, the same towards +u
// and -u, and
//   Y21 = 2 j omega eps0 e^{-jkD}/(4 pi D) [pi a (J0 - J2)(ka)]^2 W(alpha)^2.
cd far_field_y21(double a, double f, double D, double alpha, double p) {
  const double k = 2 * PI * f / 0.2997925;
  const double weps = 2 * PI * f * 0.008854185;
  const double ka = k * a;
  const double pattern = PI * a * (std::cyl_bessel_j(0.0, ka) - std::cyl_bessel_j(2.0, ka));
  const cd W =
      p == 0 ? cd(std::cos(alpha), 0) : cd(std::cos(alpha), p * std::sin(alpha)) / std::sqrt(2.0);
  return cd(0, 2 * weps) * std::exp(cd(0, -k * D)) / (4 * PI * D) * pattern * pattern * W * W;
}

TEST(MutualAdmittance, DistantDiscsFallOffAsTheirFarFieldPatternsPredict) {
  const double a_cm = 1.8;
  const double lambda_cm = 29.97925 / F;
  struct Case {
    double alpha_deg, p;
  };
  const Case cases[] = {{0, 0}, {30, 1}, {120, -1}, {200, 0.5}};
  // Ratio of the computed Y21 to the far-field product at D wavelengths.
  auto ratio = [&](const Case& c, double D_wavelengths) {
    const double D_cm = D_wavelengths * lambda_cm;
    const double alpha = c.alpha_deg * PI / 180;
    const cplx got =
        mccirc::CMUTAL(static_cast<float>(a_cm), static_cast<float>(a_cm), F,
                       static_cast<float>(D_cm * std::cos(alpha)),
                       static_cast<float>(D_cm * std::sin(alpha)), 41, static_cast<float>(c.p));
    return cd(got.real(), got.imag()) / far_field_y21(0.01 * a_cm, F, 0.01 * D_cm, alpha, c.p);
  };
  for (const auto& c : cases) {
    const std::string tag = "alpha " + std::to_string(c.alpha_deg) + " p " + std::to_string(c.p);
    const double D = 25;
    const cd q1 = ratio(c, D), q2 = ratio(c, 2 * D);
    // What the far field leaves out is of relative order 1/(kD), ka/(kD)
    // and (ka)^2/(kD) ...
    const double kD = 2 * PI * D;
    EXPECT_LT(std::abs(q1 - 1.0), 3.0 / kD) << tag;
    EXPECT_LT(std::abs(q2 - 1.0), 1.5 / kD) << tag;
    // ... so it falls off as 1/D: removing that term leaves the product alone.
    EXPECT_LT(std::abs(2.0 * q2 - q1 - 1.0), 5e-4) << tag << " q1 " << q1 << " q2 " << q2;
  }
}

// The models form the source patch's samples once per call of the mutual
// admittance and take the field from the field kernel. The plain path, as
// the algorithm reads (GREJC, CMTMUL, CSIMPA, one field call per point),
// must give the same values within the kernel's rounding.
bool close(cplx want, cplx got) { return std::abs(got - want) <= 1e-5f * std::abs(want); }
bool close(const field::CVec& want, const field::CVec& got) {
  float size = 0.0f;
  for (int i = 0; i < 3; ++i) size += std::abs(want[i]);
  for (int i = 0; i < 3; ++i) {
    if (!(std::abs(got[i] - want[i]) <= 1e-5f * size)) return false;
  }
  return true;
}

void plain_field(bool square, float a, float f, const field::RVec& P, float p, int Nint,
                 field::CVec& H) {
  const float lambda = 0.2997925f / f;
  const float k = 2.0f * 3.141593f / lambda;
  const float G = square ? mcsqr::RRADCN(a / lambda) : mccirc::CRADCN(a / lambda);
  const float c = 2.0f * std::sqrt(1.0f / G);
  const float h = (square ? a : 2.0f * 3.141593f * a) / static_cast<float>(Nint - 1);
  const float weps = 2.0f * 3.141593f * f * 0.008854185f;
  H = {};
  for (int m = 1; m <= (square ? 4 : 1); ++m) {
    int K = -3;
    field::CVec I;
    for (int j = 1; j <= Nint; ++j) {
      const float t = static_cast<float>(j - 1) * h;
      field::RVec R;
      field::CVec V, W;
      if (square) {
        patch::RPPERM(t, a, a, R, V, m, p);
      } else {
        mccirc::CPPERM(t, a, R, V, p);
      }
      field::CMat Gd;
      field::GREJC(P, R, k, Gd);
      field::CMTMUL(Gd, V, W);
      patch::CSIMPA(W.data(), Nint, K, h, I.data());
    }
    for (int i = 0; i < 3; ++i) {
      H[i] = square ? H[i] - c * cplx(0.0f, weps) * I[i] : -c * cplx(0.0f, weps) * I[i];
    }
  }
}

TEST(MutualAdmittance, FastPathsAgreeWithThePlainPath) {
  for (bool square : {true, false}) {
    for (int n : {4, 9}) {
      for (float p : {0.0f, -1.0f}) {
        const float a1 = square ? 3.1f : 1.8f, a2 = square ? 2.9f : 2.0f;
        // Beyond five sample steps of either outline, where the samples apply.
        const float x = square ? 9.0f : 26.0f, y = square ? -2.5f : -9.0f;
        const float h =
            (square ? 0.01f * a2 : 2.0f * 3.141593f * 0.01f * a2) / static_cast<float>(n - 1);
        cplx sum(0.0f, 0.0f);
        for (int k = 1; k <= (square ? 4 : 1); ++k) {
          std::vector<cplx> samples(n);
          for (int j = 1; j <= n; ++j) {
            const float t = static_cast<float>(j - 1) * h;
            field::RVec R;
            field::CVec V, H, Hfast;
            if (square) {
              patch::RPPERM(t, 0.01f * a2, 0.01f * a2, R, V, k, p);
            } else {
              mccirc::CPPERM(t, 0.01f * a2, R, V, p);
            }
            const field::RVec P = {R[0] + 0.01f * x, R[1] + 0.01f * y, R[2]};
            plain_field(square, 0.01f * a1, F, P, p, n, H);
            if (square) {
              mcsqr::SPNPAT(0.01f * a1, F, P, p, n, Hfast);
            } else {
              mccirc::CPNPAT(0.01f * a1, F, P, p, n, Hfast);
            }
            ASSERT_TRUE(close(H, Hfast));
            field::CCDOT(samples[j - 1], H, V);
          }
          sum = sum + patch::CSIMP(samples.data(), n, h);
        }
        const float G = square ? mcsqr::RRADCN(0.01f * a1 / (0.2997925f / F))
                               : mccirc::CRADCN(0.01f * a1 / (0.2997925f / F));
        const cplx plain = square ? -sum / (1.0f / std::sqrt(G)) : -sum / std::sqrt(1.0f / G);
        const cplx fast =
            square ? mcsqr::SMUTAL(a1, a2, F, x, y, n, p) : mccirc::CMUTAL(a1, a2, F, x, y, n, p);
        EXPECT_TRUE(close(plain, fast)) << (square ? "square" : "disc") << " Nint " << n << " p "
                                        << p << ": " << plain << " vs " << fast;
      }
    }
  }
}

TEST(MutualAdmittance, PointCountsOutsideTheArraysAreRefused) {
  EXPECT_THROW(mcsqr::SMUTAL(3, 3, F, 5, 0, 1, 0), std::invalid_argument);
  EXPECT_THROW(mcsqr::SMUTAL(3, 3, F, 5, 0, 102, 0), std::invalid_argument);
  EXPECT_THROW(mccirc::CMUTAL(2, 2, F, 5, 0, 1, 0), std::invalid_argument);
  EXPECT_THROW(mccirc::CMUTAL(2, 2, F, 5, 0, 102, 0), std::invalid_argument);
}

}  // namespace
