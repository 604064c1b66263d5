// Patches near contact: the mutual admittance of rectangles, squares and
// discs a small gap apart against the converged double integral of their
// currents, computed here by a rule of the test's own; and the coupling of
// these passive two-ports, which stays below 0 dB all the way into contact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "patch/circle.h"
#include "patch/rect.h"
#include "patch/self_conductance.h"
#include "patch/square.h"
#include "tests/support/near_reference.h"
#include "tests/support/two_port.h"

namespace {

using patch::cplx;
using testsupport::RC3;
using testsupport::rcd;
using testsupport::REF_PI;
using testsupport::RefPath;

const double SQRT2 = std::sqrt(2.0);

// The perimeter current of a patch a x b (m) centred at (cx, cy): edges
// across the length (x = +-a/2) carry a uniform current along y, edges along
// it (y = +-b/2) the odd weight sin(pi x / a) along x with opposite signs;
// a circular polarization p adds the mode turned by a quarter turn a
// quarter period later, its tangential current continuous at the corners.
std::vector<RefPath> rect_paths(double a, double b, double cx, double cy, double p) {
  std::vector<RefPath> edges;
  for (int k = 1; k <= 4; ++k) {
    RefPath e;
    const bool across = k == 1 || k == 3;
    e.start = {cx + (k == 1 ? a / 2 : -a / 2), cy + (k == 2 ? b / 2 : -b / 2), 0.0};
    e.dir = across ? testsupport::RV3{0, 1, 0} : testsupport::RV3{1, 0, 0};
    e.length = across ? b : a;
    e.current = [a, b, k, p](double t) -> RC3 {
      if (k == 1 || k == 3) {
        const double s = std::sin(REF_PI * (t - b / 2) / b);
        const double sign = k == 1 ? 1 : -1;
        return {0.0, p == 0 ? rcd(1) : rcd(1, sign * p * s) / SQRT2, 0.0};
      }
      const double s = std::sin(REF_PI * (t - a / 2) / a) * (k == 2 ? -1 : 1);
      return {p == 0 ? rcd(s) : rcd(s, -p) / SQRT2, 0.0, 0.0};
    };
    edges.push_back(e);
  }
  return edges;
}

// The rim current of a disc of radius a centred at (cx, cy): along the rim,
// weighted by cos(phi), or (cos phi + j p sin phi) / sqrt 2; arc length
// counted from the angle `from`.
std::vector<RefPath> disc_path(double a, double cx, double cy, double p, double from) {
  RefPath rim;
  rim.circle = true;
  rim.start = {cx, cy, 0.0};
  rim.radius = a;
  rim.angle0 = from;
  rim.length = 2 * REF_PI * a;
  rim.current = [a, p, from](double t) -> RC3 {
    const double phi = from + t / a;
    const rcd w = p == 0 ? rcd(std::cos(phi)) : rcd(std::cos(phi), p * std::sin(phi)) / SQRT2;
    return {-w * std::sin(phi), w * std::cos(phi), 0.0};
  };
  return {rim};
}

enum class Shape { RECT, SQUARE, DISC };

struct Element {
  const char* name;
  Shape shape;
  float L, W;  // cm; a disc's radius in L
  float f;     // GHz
  float phi;   // degrees
  float p;
};

// A resonant rectangle (4.973 x 4 cm at 3.014 GHz) in both planes and with
// circular polarization, a square edge to edge and corner to corner, and
// discs along and across their resonant mode.
const Element ELEMENTS[] = {
    {"rectangle E plane", Shape::RECT, 4.973f, 4.0f, 3.014f, 0.0f, 0.0f},
    {"rectangle H plane", Shape::RECT, 4.973f, 4.0f, 3.014f, 90.0f, 0.0f},
    {"rectangle E plane, RHC", Shape::RECT, 4.973f, 4.0f, 3.014f, 0.0f, -1.0f},
    {"square E plane", Shape::SQUARE, 3.0f, 3.0f, 3.0f, 0.0f, 0.0f},
    {"square corner to corner, LHC", Shape::SQUARE, 3.0f, 3.0f, 3.0f, 45.0f, 1.0f},
    {"disc E plane", Shape::DISC, 1.8f, 0.0f, 3.0f, 0.0f, 0.0f},
    {"disc H plane, LHC", Shape::DISC, 1.8f, 0.0f, 3.0f, 90.0f, 1.0f},
};

// Centre separation (cm) along the element's angle for a gap g (cm)
// between the outlines.
double centre_distance(const Element& e, double g) {
  if (e.shape == Shape::DISC) return 2 * e.L + g;
  if (e.phi == 0.0f) return e.L + g;
  if (e.phi == 90.0f) return e.W + g;
  // 45 degrees, corner to corner.
  return std::sqrt(2.0) * e.L + g;
}

cplx model(const Element& e, float x, float y, int n, float G) {
  switch (e.shape) {
    case Shape::RECT:
      return patch::RMUTAL(e.L, e.W, G, e.L, e.W, e.f, x, y, n, e.p);
    case Shape::SQUARE:
      return mcsqr::SMUTAL(e.L, e.L, e.f, x, y, n, e.p);
    case Shape::DISC:
      break;
  }
  return mccirc::CMUTAL(e.L, e.L, e.f, x, y, n, e.p);
}

// Y21 = 2 j omega eps0 times the reaction of the two currents.
rcd reference(const Element& e, double x_cm, double y_cm, double& change) {
  const double k = 2 * REF_PI * e.f / 0.2997925;
  const double weps = 2 * REF_PI * e.f * 0.008854185;
  const double cx = 0.01 * x_cm, cy = 0.01 * y_cm;
  std::vector<RefPath> src, obs;
  if (e.shape == Shape::DISC) {
    src = disc_path(0.01 * e.L, 0, 0, e.p, 0.0);
    // The observing rim's arc length starts where it faces the source.
    obs = disc_path(0.01 * e.L, cx, cy, e.p, std::atan2(-cy, -cx));
  } else {
    src = rect_paths(0.01 * e.L, 0.01 * e.W, 0, 0, e.p);
    obs = rect_paths(0.01 * e.L, 0.01 * e.W, cx, cy, e.p);
  }
  const testsupport::RefValue r = testsupport::ref_reaction(obs, src, k);
  change = std::abs(r.change / r.value);
  return rcd(0, 2 * weps) * r.value;
}

float self_conductance(const Element& e) {
  if (e.shape == Shape::DISC) return mccirc::CRADCN(e.L / (29.97925f / e.f));
  return patch::rect_self_conductance(e.L, e.W, e.f);
}

// Gaps down to a thousandth of a wavelength, for point counts from 11 up,
// Simpson's rule and the trapezoidal rule: within 0.1 dB of the converged
// coupling. Where the outlines are within a few sample steps (all gaps of
// this table up to a hundredth of a wavelength) the model integrates the
// continuous currents, and Y21 itself agrees closely.
TEST(NearContact, CouplingIsTheConvergedValueForEveryPointCount) {
  const double GAPS[] = {0.001, 0.003, 0.01, 0.03, 0.1};  // wavelengths
  const int POINTS[] = {11, 12, 21, 51, 101};
  for (const Element& e : ELEMENTS) {
    const float G = self_conductance(e);
    const double lambda_cm = 29.97925 / e.f;
    for (double gap : GAPS) {
      const double D = centre_distance(e, gap * lambda_cm);
      const float x = static_cast<float>(D * std::cos(e.phi * REF_PI / 180));
      const float y = static_cast<float>(D * std::sin(e.phi * REF_PI / 180));
      double change = 0;
      const rcd want = reference(e, x, y, change);
      const std::string where = std::string(e.name) + " gap " + std::to_string(gap);
      // Each halving of the tanh-sinh step squares its error: a last change
      // below 1e-5 leaves the value within about 1e-10.
      ASSERT_LT(change, 1e-5) << where << ": the reference has not converged";
      const cplx want_f(static_cast<float>(want.real()), static_cast<float>(want.imag()));
      const float want_db = testsupport::coupling_db(G, want_f);
      for (int n : POINTS) {
        const cplx got = model(e, x, y, n, G);
        EXPECT_NEAR(testsupport::coupling_db(G, got), want_db, 0.1) << where << " Nint " << n;
        if (gap <= 0.01) {
          EXPECT_LT(std::abs(rcd(got.real(), got.imag()) - want), 1e-4 * std::abs(want))
              << where << " Nint " << n << ": " << got << " vs " << want;
        }
      }
    }
  }
}

// The sampled rule alone, as the routines are described, misses the near
// field badly at such gaps: what the table above guards against.
TEST(NearContact, TheSampledRuleAloneMissesTheNearField) {
  const Element& e = ELEMENTS[0];
  const float G = self_conductance(e);
  const double lambda_cm = 29.97925 / e.f;
  const float x = static_cast<float>(centre_distance(e, 0.003 * lambda_cm));
  double change = 0;
  const rcd want = reference(e, x, 0, change);
  const float want_db = testsupport::coupling_db(
      G, cplx(static_cast<float>(want.real()), static_cast<float>(want.imag())));
  const cplx sampled = patch::RMUTAL_PLAIN(e.L, e.W, G, e.L, e.W, e.f, x, 0, 101, e.p);
  EXPECT_GT(std::fabs(testsupport::coupling_db(G, sampled) - want_db), 10.0);
  EXPECT_NEAR(
      testsupport::coupling_db(G, patch::RMUTAL(e.L, e.W, G, e.L, e.W, e.f, x, 0, 101, e.p)),
      want_db, 0.01);
}

// A passive two-port couples at most all its power: with G the conductance
// of the elements' own currents (Re Y11 of the rectangle's and the
// square's perimeter current; the disc's table, which agrees with its rim
// current), Re Y21 stays below G and the coupling below 0 dB at every
// separation of a sweep into contact.
TEST(NearContact, CouplingStaysBelowZeroDecibelsIntoContact) {
  for (const Element& e : ELEMENTS) {
    const float G = self_conductance(e);
    const double lambda_cm = 29.97925 / e.f;
    for (int n : {11, 101}) {
      float highest = -1e9f;
      // From a quarter wavelength down to a gap of a thousandth.
      for (double gap = 0.25; gap > 0.001; gap *= 0.7) {
        const double D = centre_distance(e, gap * lambda_cm);
        const float x = static_cast<float>(D * std::cos(e.phi * REF_PI / 180));
        const float y = static_cast<float>(D * std::sin(e.phi * REF_PI / 180));
        const cplx y21 = model(e, x, y, n, G);
        EXPECT_LT(y21.real(), G) << e.name << " gap " << gap << " Nint " << n;
        highest = std::max(highest, testsupport::coupling_db(G, y21));
      }
      EXPECT_LT(highest, 0.0f) << e.name << " Nint " << n;
      // The sweep reaches the strong coupling of contact.
      EXPECT_GT(highest, -30.0f) << e.name << " Nint " << n;
    }
  }
}

}  // namespace
