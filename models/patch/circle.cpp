// Circular-patch model. Each rim is one closed contour, sampled from phi = 0
// to phi = 2 pi with the first and last samples on the same rim point, so a
// single integration per patch replaces the four edge integrations of the
// rectangle.
#include "patch/circle.h"

#include <algorithm>
#include <cmath>

#include "core/constants.h"
#include "core/units.h"
#include "field/green.h"
#include "field/kernel.h"
#include "patch/kernel.h"
#include "patch/near_contact.h"

namespace mccirc {

const std::array<float, RT_ROWS> RT_X = {
    0.06f, 0.07f, 0.08f, 0.09f, 0.10f, 0.11f, 0.12f, 0.13f, 0.14f, 0.15f, 0.16f, 0.17f, 0.18f,
    0.19f, 0.20f, 0.21f, 0.22f, 0.23f, 0.24f, 0.25f, 0.26f, 0.27f, 0.28f, 0.29f, 0.30f};

const std::array<float, RT_ROWS> RT_VALUE = {
    103.56f, 89.684f, 79.408f, 71.539f, 65.358f, 60.408f, 56.386f, 53.081f, 50.343f,
    48.061f, 46.154f, 44.557f, 43.22f,  42.103f, 41.173f, 40.401f, 39.762f, 39.234f,
    38.794f, 38.421f, 38.093f, 37.789f, 37.487f, 37.163f, 36.796f};

float circle_rt(float x) { return patch::ALINP(x, RT_X.data(), RT_VALUE.data(), RT_ROWS, 3); }

float CRADCN(float x) { return patch::conductance_from_rt(circle_rt(x)); }

void CPPERM(float s, float a, RVec& R, CVec& V, float p) { rim_current(s, a, R, V, p); }

namespace {

// The rim current of the disc of radius param[0] with polarization
// param[1].
field::ZVec rim_current_at(const field::Path& rim, double t) {
  std::array<double, 3> R;
  field::ZVec V;
  rim_current(t, rim.param[0], R, V, rim.param[1]);
  return V;
}

// The rim of a disc of radius a (m) centred at (cx, cy, 0) as one closed
// path, arc length from +x counter-clockwise as CPPERM has it.
field::Path rim_outline(double a, double cx, double cy, double p) {
  field::Path rim;
  rim.shape = field::Path::Shape::CIRCLE;
  rim.origin = {cx, cy, 0.0};
  rim.radius = a;
  rim.length = 2.0 * field::PI_D * a;
  rim.current = rim_current_at;
  rim.param = {a, p, 0.0, 0.0, 0.0, 0.0};
  return rim;
}

// The source disc's rim samples and factors, each current already weighted
// by its place in the rim integral. They do not depend on the observation
// point, so CMUTAL forms them once for all its points.
struct SourceRim {
  int n = 0;
  float h = 0.0f;
  float k = 0.0f;
  cplx scale;
  std::array<RVec, patch::MAX_POINTS> R;
  std::array<CVec, patch::MAX_POINTS> V;
  field::SourceArrays<patch::MAX_POINTS> samples;
};

void source_rim(float a, float f, float p, int Nint, SourceRim& rim) {
  const float lambda = core::C_M / f;
  rim.k = 2.0f * core::PI / lambda;
  const float G = CRADCN(a / lambda);
  const float c = 2.0f * std::sqrt(1.0f / G);
  rim.h = 2.0f * core::PI * a / static_cast<float>(Nint - 1);
  const float weps = 2.0f * core::PI * f * core::EPS0;
  rim.scale = c * cplx(0.0f, weps);
  rim.n = Nint;
  rim.samples.clear();
  for (int j = 1; j <= Nint; ++j) {
    const float s = static_cast<float>(j - 1) * rim.h;
    CPPERM(s, a, rim.R[j - 1], rim.V[j - 1], p);
    const CVec& V = rim.V[j - 1];
    const float w = patch::simpson_weight(j, Nint, rim.h);
    rim.samples.add(rim.R[j - 1], {w * V[0], w * V[1], w * V[2]});
  }
}

// The field as described: GREJC, CMTMUL and CSIMPA sample by sample.
void rim_field(const SourceRim& rim, const RVec& P, CVec& H) {
  CVec W, I;
  field::CMat G;
  int K = -3;
  for (int j = 0; j < rim.n; ++j) {
    field::GREJC(P, rim.R[j], rim.k, G);
    field::CMTMUL(G, rim.V[j], W);
    patch::CSIMPA(W.data(), rim.n, K, rim.h, I.data());
  }
  for (int i = 0; i < 3; ++i) H[i] = -rim.scale * I[i];
}

// The same field as one weighted sum of the field kernel.
void rim_field_fast(const SourceRim& rim, const RVec& P, CVec& H) {
  CVec W;
  field::dyadic_sum(P, rim.samples.sources(), rim.k, W);
  for (int i = 0; i < 3; ++i) H[i] = -rim.scale * W[i];
}

// The reaction of the field of disc 1 (given by field(P, H)) on the rim
// current of disc 2.
template <class Field>
cplx reaction(float a1cm, float a2cm, float f, float x, float y, int Nint, float p, Field&& field) {
  const float a1 = core::cm_to_m(a1cm);
  const float a2 = core::cm_to_m(a2cm);
  const float lambda = core::C_M / f;
  const float h = 2.0f * core::PI * a2 / static_cast<float>(Nint - 1);
  const float G = CRADCN(a1 / lambda);
  const float s = std::sqrt(1.0f / G);

  std::array<cplx, patch::MAX_POINTS> F;
  RVec R, P;
  CVec V, H;
  for (int j = 1; j <= Nint; ++j) {
    const float t = static_cast<float>(j - 1) * h;
    CPPERM(t, a2, R, V, p);
    P = {R[0] + core::cm_to_m(x), R[1] + core::cm_to_m(y), R[2]};
    field(P, H);
    field::CCDOT(F[j - 1], H, V);
  }
  return -patch::CSIMP(F.data(), Nint, h) / s;
}

}  // namespace

void CPNPAT(float a, float f, const RVec& P, float p, int Nint, CVec& H) {
  patch::check_points("CPNPAT", Nint);
  SourceRim rim;
  source_rim(a, f, p, Nint, rim);
  rim_field_fast(rim, P, H);
}

void CPNPAT_PLAIN(float a, float f, const RVec& P, float p, int Nint, CVec& H) {
  patch::check_points("CPNPAT", Nint);
  SourceRim rim;
  source_rim(a, f, p, Nint, rim);
  rim_field(rim, P, H);
}

cplx CMUTAL(float a1cm, float a2cm, float f, float x, float y, int Nint, float p) {
  patch::check_points("CMUTAL", Nint);
  const float a1 = core::cm_to_m(a1cm), a2 = core::cm_to_m(a2cm);
  const field::Path one = rim_outline(a1, 0.0, 0.0, p);
  const field::Path two = rim_outline(a2, core::cm_to_m(x), core::cm_to_m(y), p);
  const double spacing =
      2.0 * static_cast<double>(core::PI) * std::max(a1, a2) / static_cast<double>(Nint - 1);
  if (patch::outlines_near({&one, 1}, {&two, 1}, spacing)) {
    return patch::converged_mutual({&one, 1}, {&two, 1}, f);
  }
  SourceRim src;
  source_rim(core::cm_to_m(a1cm), f, p, Nint, src);
  return reaction(a1cm, a2cm, f, x, y, Nint, p,
                  [&](const RVec& P, CVec& H) { rim_field_fast(src, P, H); });
}

cplx CMUTAL_CONVERGED(float a1cm, float a2cm, float f, float x, float y, float p) {
  const field::Path one = rim_outline(core::cm_to_m(a1cm), 0.0, 0.0, p);
  const field::Path two = rim_outline(core::cm_to_m(a2cm), core::cm_to_m(x), core::cm_to_m(y), p);
  return patch::converged_mutual({&one, 1}, {&two, 1}, f);
}

cplx CMUTAL_PLAIN(float a1cm, float a2cm, float f, float x, float y, int Nint, float p) {
  patch::check_points("CMUTAL", Nint);
  SourceRim src;
  source_rim(core::cm_to_m(a1cm), f, p, Nint, src);
  return reaction(a1cm, a2cm, f, x, y, Nint, p,
                  [&](const RVec& P, CVec& H) { rim_field(src, P, H); });
}

std::string self_term_problem(float a_cm, float f) {
  const float ratio = a_cm / (core::C_CM / f);
  return patch::table_self_term_problem("a/lambda", ratio, circle_rt(ratio), "0.06 to 0.30");
}

bool patches_meet(float a_cm, float x, float y) { return std::sqrt(x * x + y * y) <= a_cm + a_cm; }

}  // namespace mccirc
