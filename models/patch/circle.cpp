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

// Mode param[2] of the disc of radius param[0].
field::ZVec rim_mode_current_at(const field::Path& rim, double t) {
  std::array<double, 3> R;
  field::ZVec V;
  rim_mode_current(t, rim.param[0], R, V, static_cast<int>(rim.param[2]));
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

// The same rim carrying linear mode 1 or 2 alone.
field::Path rim_mode_outline(double a, double cx, double cy, int mode) {
  field::Path rim = rim_outline(a, cx, cy, 0.0);
  rim.current = rim_mode_current_at;
  rim.param[2] = mode;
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

// `current(s, a, R, V)` gives the point and current of the rim.
template <class Current>
void source_rim(float a, float f, int Nint, SourceRim& rim, Current&& current) {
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
    current(s, a, rim.R[j - 1], rim.V[j - 1]);
    const CVec& V = rim.V[j - 1];
    const float w = patch::simpson_weight(j, Nint, rim.h);
    rim.samples.add(rim.R[j - 1], {w * V[0], w * V[1], w * V[2]});
  }
}

void source_rim(float a, float f, float p, int Nint, SourceRim& rim) {
  source_rim(a, f, Nint, rim, [p](float s, float a_, RVec& R, CVec& V) { CPPERM(s, a_, R, V, p); });
}

// The source of one linear mode (1 or 2) of the disc.
void mode_rim(float a, float f, int mode, int Nint, SourceRim& rim) {
  source_rim(a, f, Nint, rim,
             [mode](float s, float a_, RVec& R, CVec& V) { rim_mode_current(s, a_, R, V, mode); });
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

// Disc 2 as the reactions walk it: its radius in metres, the rim step and
// the scale sqrt(1 / G) of the currents.
struct ObservedRim {
  float a2, h, s;
};

ObservedRim observed_rim(float a1cm, float a2cm, float f, int Nint) {
  const float a1 = core::cm_to_m(a1cm);
  ObservedRim o;
  o.a2 = core::cm_to_m(a2cm);
  const float lambda = core::C_M / f;
  o.h = 2.0f * core::PI * o.a2 / static_cast<float>(Nint - 1);
  const float G = CRADCN(a1 / lambda);
  o.s = std::sqrt(1.0f / G);
  return o;
}

// The reaction of the field of disc 1 (given by field(P, H)) on the rim
// current of disc 2.
template <class Field>
cplx reaction(float a1cm, float a2cm, float f, float x, float y, int Nint, float p, Field&& field) {
  const auto [a2, h, s] = observed_rim(a1cm, a2cm, f, Nint);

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

// The reactions of both modes of disc 2 in the fields of both modes of
// disc 1, as `reaction` forms one.
patch::ModeMutuals mode_reactions(const SourceRim (&src)[2], float a1cm, float a2cm, float f,
                                  float x, float y, int Nint) {
  const auto [a2, h, s] = observed_rim(a1cm, a2cm, f, Nint);

  std::array<cplx, patch::MAX_POINTS> F[2][2];
  RVec R, P;
  CVec V[2], H[2];
  for (int j = 1; j <= Nint; ++j) {
    const float t = static_cast<float>(j - 1) * h;
    rim_mode_current(t, a2, R, V[0], 1);
    rim_mode_current(t, a2, R, V[1], 2);
    P = {R[0] + core::cm_to_m(x), R[1] + core::cm_to_m(y), R[2]};
    for (int m = 0; m < 2; ++m) rim_field_fast(src[m], P, H[m]);
    for (int o = 0; o < 2; ++o) {
      for (int m = 0; m < 2; ++m) field::CCDOT(F[o][m][j - 1], H[m], V[o]);
    }
  }
  patch::ModeMutuals M{};
  for (int o = 0; o < 2; ++o) {
    for (int m = 0; m < 2; ++m) M[o][m] = -patch::CSIMP(F[o][m].data(), Nint, h) / s;
  }
  return M;
}

// The converged mutual admittances of the modes of disc 2 (radius a2 m, at
// (cx, cy)) in the fields of those of disc 1 (radius a1 m, at the origin).
patch::ModeMutuals converged_modes(double a1, double a2, double cx, double cy, float f) {
  patch::ModeMutuals M{};
  for (int o = 0; o < 2; ++o) {
    const field::Path two = rim_mode_outline(a2, cx, cy, o + 1);
    for (int m = 0; m < 2; ++m) {
      const field::Path one = rim_mode_outline(a1, 0.0, 0.0, m + 1);
      M[o][m] = patch::converged_mutual({&one, 1}, {&two, 1}, f);
    }
  }
  return M;
}

// True when the rims (metres) come within NEAR_SPACINGS rim steps, where
// the sampled rule misses the near field.
bool rims_near(float a1, float a2, double cx, double cy, int Nint) {
  const field::Path one = rim_outline(a1, 0.0, 0.0, 0.0);
  const field::Path two = rim_outline(a2, cx, cy, 0.0);
  const double spacing =
      2.0 * static_cast<double>(core::PI) * std::max(a1, a2) / static_cast<double>(Nint - 1);
  return patch::outlines_near({&one, 1}, {&two, 1}, spacing);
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
  if (rims_near(a1, a2, core::cm_to_m(x), core::cm_to_m(y), Nint)) {
    const field::Path one = rim_outline(a1, 0.0, 0.0, p);
    const field::Path two = rim_outline(a2, core::cm_to_m(x), core::cm_to_m(y), p);
    return patch::converged_mutual({&one, 1}, {&two, 1}, f);
  }
  SourceRim src;
  source_rim(core::cm_to_m(a1cm), f, p, Nint, src);
  return reaction(a1cm, a2cm, f, x, y, Nint, p,
                  [&](const RVec& P, CVec& H) { rim_field_fast(src, P, H); });
}

patch::ModeMutuals CMUTAL_MODES(float a1cm, float a2cm, float f, float x, float y, int Nint) {
  patch::check_points("CMUTAL", Nint);
  const float a1 = core::cm_to_m(a1cm), a2 = core::cm_to_m(a2cm);
  if (rims_near(a1, a2, core::cm_to_m(x), core::cm_to_m(y), Nint)) {
    return converged_modes(a1, a2, core::cm_to_m(x), core::cm_to_m(y), f);
  }
  SourceRim src[2];
  for (int m = 0; m < 2; ++m) mode_rim(a1, f, m + 1, Nint, src[m]);
  return mode_reactions(src, a1cm, a2cm, f, x, y, Nint);
}

patch::ModeMutuals CMUTAL_MODES_CONVERGED(float a1cm, float a2cm, float f, float x, float y) {
  return converged_modes(core::cm_to_m(a1cm), core::cm_to_m(a2cm), core::cm_to_m(x),
                         core::cm_to_m(y), f);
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
