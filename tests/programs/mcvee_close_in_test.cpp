// mcvee close in: the mutual impedance of two Vee dipoles whose wires come
// within a few segments, side by side and collinear, tilted and over
// ground, as the sweep computes it, against the converged integral of the
// two sinusoidal currents worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "io/io.h"
#include "mcvee/current_file.h"
#include "tests/support/e2e.h"
#include "tests/support/near_reference.h"
#include "vee/current.h"
#include "vee/impedance.h"
#include "vee/sweep.h"

namespace {

using mcvee::cplx;
using mcvee::RVec;
using testsupport::RC3;
using testsupport::rcd;
using testsupport::REF_PI;
using testsupport::RefPath;

// lambda = 1 m, half-wave dipoles.
const float F1M = 0.2997925f;
const float L = 0.5f;
const double ETA = 0.2997925 * 400 * REF_PI;
const double K = 2 * REF_PI;

// The near field of a half-wave sinusoidal filament on the x axis in closed
// form: along the axis at (x, rho),
//   E_x = -j eta / (4 pi) [e^{-jk R1} / R1 + e^{-jk R2} / R2]
// with R1, R2 the distances to its tips (the feed's term has cos(k L / 2)
// = 0). The test dipole, dx along the axis and rho across, carries
// sin(k (L/2 - |s|)); Z21 = -Int E_x I ds with unit feed currents, the
// integral cut at the test feed and at the points beside the tips and
// taken by the tanh-sinh rule until it settles.
rcd filament_mutual(double dx, double rho) {
  const double h = 0.25;
  auto Ex = [&](double x) {
    const double R1 = std::hypot(x - h, rho), R2 = std::hypot(x + h, rho);
    return rcd(0, -ETA / (4 * REF_PI)) *
           (std::exp(rcd(0, -K * R1)) / R1 + std::exp(rcd(0, -K * R2)) / R2);
  };
  auto at = [&](double step) {
    rcd sum = 0;
    // s from -h to h as t = s + h from 0 to 2h, cut at the test feed and
    // beside the source's tips and feed (x = h, -h, 0).
    const std::vector<double> cuts = {h, 2 * h - dx, -dx, h - dx};
    std::vector<double> inside;
    for (double c : cuts) {
      if (c > 0 && c < 2 * h) inside.push_back(c);
    }
    testsupport::tanh_sinh_pieces(2 * h, inside, step, [&](double t, double w) {
      const double s = t - h;
      sum += w * Ex(dx + s) * std::sin(K * (h - std::fabs(s)));
    });
    return -sum;
  };
  double step = 1.0 / 6;
  rcd previous = at(step);
  for (;;) {
    step /= 2;
    const rcd z = at(step);
    const bool settled = std::abs(z - previous) <= 1e-9 * std::abs(z);
    previous = z;
    if (settled || step < 1.0 / 200) break;
  }
  return previous;
}

// The two arms of a Vee (tilt t) of centre C as segments with their
// sinusoidal currents of unit amplitude, or those of its image in z = 0.
std::vector<RefPath> vee_arms(const RVec& C, double tilt, bool image) {
  std::vector<RefPath> arms;
  for (int arm = 0; arm < 2; ++arm) {
    const double ux = (arm == 0 ? 1 : -1) * std::cos(tilt), uz = -std::sin(tilt);
    const double m = image ? -1 : 1;
    RefPath p;
    p.start = {C[0], C[1], m * C[2]};
    p.dir = {ux, 0.0, m * uz};
    p.length = 0.25;
    // Outward on arm A, inward on arm B; the image's horizontal currents
    // reverse and its vertical ones stay.
    const double sign = arm == 0 ? 1 : -1;
    p.current = [sign, ux, uz, image](double s) -> RC3 {
      const double I = sign * std::sin(K * (0.25 - s));
      return {(image ? -I : I) * ux, 0.0, I * uz};
    };
    arms.push_back(p);
  }
  return arms;
}

// Z21 = -(1 / (I1 I2)) Int Int I1 . E2 with E = -j k eta G J and unit feeds.
rcd vee_mutual(const RVec& C1, const RVec& C2, double tilt, bool ground, double& change) {
  const std::vector<RefPath> test = vee_arms(C1, tilt, false);
  testsupport::RefValue r = testsupport::ref_reaction(test, vee_arms(C2, tilt, false), K);
  if (ground) {
    const testsupport::RefValue i = testsupport::ref_reaction(test, vee_arms(C2, tilt, true), K);
    r.value += i.value;
    r.change += i.change;
  }
  change = r.change / std::abs(r.value);
  return -rcd(0, -K * ETA) * r.value;
}

// The coupling with conjugate terminations and a fixed self impedance.
float coupling(rcd Z21) {
  const cplx Z11(73.1f, 42.5f);
  const cplx z(static_cast<float>(Z21.real()), static_cast<float>(Z21.imag()));
  float dB;
  cplx Zin;
  mcvee::ZRES({Z11, z, z, Z11}, std::conj(Z11), std::conj(Z11), dB, Zin);
  return dB;
}

class McveeCloseIn : public ::testing::Test {
 protected:
  void SetUp() override {
    io::reset();
    io::open_direct(io::CURRENT_FILE, testsupport::make_temp_dir("mcvee-close") + "/mcvee.cur", 76);
  }
  void TearDown() override { io::reset(); }

  // The sweep's impedance at one separation R (wavelengths) along phi, with
  // dipole 2's table of NM points per arm loaded.
  cplx sweep_impedance(double tilt, const RVec& C2, bool ground, float phi, float R, int NM) {
    mcvee::RadialLine line;
    line.phi = phi;
    line.start = R;
    line.step = 1.0f;
    line.mode = 2;
    line.lambda = 1.0f;
    line.height = C2[2];
    line.L = L;
    const float t = static_cast<float>(tilt);
    line.uA = {std::cos(t), 0.0f, -std::sin(t)};
    line.uB = {-std::cos(t), 0.0f, -std::sin(t)};
    line.NM = NM;
    line.C2 = C2;
    line.ground = ground ? 1 : 0;
    mcvee::VDICUR(F1M, C2, L, line.uA, line.uB, NM, 1.0f, 0, io::CURRENT_FILE);
    if (ground) mcvee::VDICUR(F1M, C2, L, line.uA, line.uB, NM, 1.0f, 1, io::CURRENT_FILE);
    mcvee::CURCOM(io::CURRENT_FILE);
    return mcvee::separation_impedance(line, mcvee::loaded_table(), 1);
  }
};

// Straight half-wave dipoles side by side (axes d apart) and collinear (tips
// g apart), for 10 to 250 points per arm: within 0.1 dB of the closed form
// at every separation, and where the wires are within a few segments
// (L / (2 NM) = 0.025 to 0.001 wavelengths) Z21 itself agrees closely.
TEST_F(McveeCloseIn, StraightDipolesMatchTheClosedFormFilament) {
  struct Case {
    const char* name;
    bool collinear;
    double gap;  // wavelengths
  };
  const Case cases[] = {
      {"side by side", false, 0.001}, {"side by side", false, 0.003},
      {"side by side", false, 0.005}, {"side by side", false, 0.01},
      {"side by side", false, 0.03},  {"side by side", false, 0.1},
      {"collinear", true, 0.001},     {"collinear", true, 0.003},
      {"collinear", true, 0.01},      {"collinear", true, 0.03},
  };
  for (const Case& c : cases) {
    const rcd want = c.collinear ? filament_mutual(0.5 + c.gap, 0) : filament_mutual(0, c.gap);
    for (int NM : {10, 50, 250}) {
      const std::string where =
          std::string(c.name) + " " + std::to_string(c.gap) + " NM " + std::to_string(NM);
      const float R = static_cast<float>(c.collinear ? 0.5 + c.gap : c.gap);
      const cplx got = sweep_impedance(0, RVec{0, 0, 0}, false, c.collinear ? 0.0f : 90.0f, R, NM);
      EXPECT_NEAR(coupling(rcd(got.real(), got.imag())), coupling(want), 0.1) << where;
      if (c.gap < 4 * 0.25 / NM) {
        EXPECT_LT(std::abs(rcd(got.real(), got.imag()) - want), 1e-4 * std::abs(want))
            << where << ": " << got << " vs " << want;
      }
    }
  }
}

// Side by side at 0.005 wavelengths with 50 points per
// arm the samples alone miss the near field by some 30 dB.
TEST_F(McveeCloseIn, TheSamplesAloneMissTheNearField) {
  const rcd want = filament_mutual(0, 0.005);
  sweep_impedance(0, RVec{0, 0, 0}, false, 90.0f, 0.005f, 50);  // loads the table
  cplx sampled;
  mcvee::VDIMUC(mcvee::loaded_table(), RVec{0, 0.005f, 0}, L, L, {1, 0, 0}, {-1, 0, 0}, 50,
                sampled);
  EXPECT_GT(std::fabs(coupling(rcd(sampled.real(), sampled.imag())) - coupling(want)), 20.0f);
  const cplx got = sweep_impedance(0, RVec{0, 0, 0}, false, 90.0f, 0.005f, 50);
  EXPECT_NEAR(coupling(rcd(got.real(), got.imag())), coupling(want), 0.01);
}

// Tilted Vees side by side and tip to tip, and low over ground where the
// image of dipole 2 comes close too, against the double integral of the
// arms' currents by the test's own rule.
TEST_F(McveeCloseIn, TiltedAndGroundedVeesMatchTheConvergedIntegral) {
  struct Case {
    const char* name;
    double tilt_deg;
    float height;  // both dipoles, m (0: free space)
    float phi;     // degrees
    float R;       // centre separation, wavelengths
  };
  const double tip30 = 2 * 0.25 * std::cos(30 * REF_PI / 180);
  const Case cases[] = {
      {"30 degrees side by side", 30, 0, 90, 0.002f},
      {"30 degrees tip to tip", 30, 0, 0, static_cast<float>(tip30 + 0.003)},
      {"straight over ground, low", 0, 0.004f, 90, 0.003f},
      {"20 degrees over ground", 20, 0.1f, 90, 0.004f},
  };
  for (const Case& c : cases) {
    const double tilt = c.tilt_deg * REF_PI / 180;
    const bool ground = c.height > 0;
    const RVec C2 = {0, 0, c.height};
    const double a = c.phi * REF_PI / 180;
    const RVec C1 = {static_cast<float>(c.R * std::cos(a)), static_cast<float>(c.R * std::sin(a)),
                     c.height};
    double change = 0;
    const rcd want = vee_mutual(C1, C2, tilt, ground, change);
    ASSERT_LT(change, 1e-5) << c.name << ": the reference has not converged";
    for (int NM : {20, 100}) {
      const cplx got = sweep_impedance(tilt, C2, ground, c.phi, c.R, NM);
      EXPECT_NEAR(coupling(rcd(got.real(), got.imag())), coupling(want), 0.1)
          << c.name << " NM " << NM;
      EXPECT_LT(std::abs(rcd(got.real(), got.imag()) - want), 1e-4 * std::abs(want))
          << c.name << " NM " << NM << ": " << got << " vs " << want;
    }
  }
}

}  // namespace
