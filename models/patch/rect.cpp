// Rectangular-patch model.
#include "patch/rect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/constants.h"
#include "core/units.h"
#include "field/green.h"
#include "field/kernel.h"
#include "patch/near_contact.h"

namespace patch {

namespace {

// Positive Gauss-Legendre nodes on [-1, 1] in increasing order with their
// weights; odd orders also have the centre weight.
struct GaussRule {
  int n;
  float centre;
  const float* x;
  const float* w;
};

constexpr float X3[] = {0.7745966692f};
constexpr float W3[] = {0.5555555556f};
constexpr float X4[] = {0.3399810436f, 0.8611363116f};
constexpr float W4[] = {0.6521451549f, 0.3478548451f};
constexpr float X5[] = {0.5384693101f, 0.9061798459f};
constexpr float W5[] = {0.4786286705f, 0.2369268851f};
constexpr float X6[] = {0.2386191861f, 0.6612093865f, 0.9324695142f};
constexpr float W6[] = {0.4679139346f, 0.3607615730f, 0.1713244924f};
constexpr float X7[] = {0.4058451514f, 0.7415311856f, 0.9491079123f};
constexpr float W7[] = {0.3818300505f, 0.2797053915f, 0.1294849662f};
constexpr float X8[] = {0.1834346425f, 0.5255324099f, 0.7966664774f, 0.9602898565f};
constexpr float W8[] = {0.3626837834f, 0.3137066459f, 0.2223810345f, 0.1012285363f};
constexpr float X9[] = {0.3242534234f, 0.6133714327f, 0.8360311073f, 0.9681602395f};
constexpr float W9[] = {0.3123470770f, 0.2606106964f, 0.1806481607f, 0.0812743884f};
constexpr float X10[] = {0.1488743390f, 0.4333953941f, 0.6794095683f, 0.8650633667f, 0.9739065285f};
constexpr float W10[] = {0.2955242247f, 0.2692667193f, 0.2190863625f, 0.1494513492f, 0.0666713443f};
constexpr float X12[] = {0.1252334085f, 0.3678314990f, 0.5873179543f,
                         0.7699026742f, 0.9041172564f, 0.9815606342f};
constexpr float W12[] = {0.2491470458f, 0.2334925365f, 0.2031674267f,
                         0.1600783285f, 0.1069393260f, 0.0471753364f};
constexpr float X16[] = {0.0950125098f, 0.2816035508f, 0.4580167777f, 0.6178762444f,
                         0.7554044084f, 0.8656312024f, 0.9445750231f, 0.9894009350f};
constexpr float W16[] = {0.1894506105f, 0.1826034150f, 0.1691565194f, 0.1495959888f,
                         0.1246289713f, 0.0951585117f, 0.0622535239f, 0.0271524594f};
constexpr float X32[] = {0.0483076657f, 0.1444719616f, 0.2392873623f, 0.3318686023f,
                         0.4213512761f, 0.5068999089f, 0.5877157572f, 0.6630442669f,
                         0.7321821187f, 0.7944837960f, 0.8493676137f, 0.8963211558f,
                         0.9349060759f, 0.9647622556f, 0.9856115115f, 0.9972638618f};
constexpr float W32[] = {0.0965400885f, 0.0956387201f, 0.0938443991f, 0.0911738787f,
                         0.0876520930f, 0.0833119242f, 0.0781938958f, 0.0723457941f,
                         0.0658222228f, 0.0586840935f, 0.0509980593f, 0.0428358980f,
                         0.0342738629f, 0.0253920653f, 0.0162743947f, 0.0070186100f};

constexpr GaussRule RULES[] = {
    {3, 0.8888888889f, X3, W3}, {4, 0.0f, X4, W4},          {5, 0.5688888889f, X5, W5},
    {6, 0.0f, X6, W6},          {7, 0.4179591837f, X7, W7}, {8, 0.0f, X8, W8},
    {9, 0.3302393550f, X9, W9}, {10, 0.0f, X10, W10},       {12, 0.0f, X12, W12},
    {16, 0.0f, X16, W16},       {32, 0.0f, X32, W32},
};

// The loop state lives in this call's frame, so an integrand may start an
// integration of its own, and threads may integrate side by side.
void gauss_legendre(float lo, float hi, float* X, Integrand F, int n, float& result) {
  const GaussRule* rule = nullptr;
  for (const GaussRule& r : RULES) {
    if (r.n == n) rule = &r;
  }
  if (rule == nullptr) {
    result = 0.0f;
    return;
  }
  const float half = (hi - lo) / 2.0f;
  const float mid = (hi + lo) / 2.0f;
  float sum = 0.0f;
  for (int i = 0; i < n / 2; ++i) {
    X[0] = mid - half * rule->x[i];
    sum += rule->w[i] * F(X);
    X[0] = mid + half * rule->x[i];
    sum += rule->w[i] * F(X);
  }
  if (n % 2 == 1) {
    X[0] = mid;
    result = (sum + rule->centre * F(X)) * half;
  } else {
    result = half * sum;
  }
}

}  // namespace

void GLIN1(float lo, float hi, float* X, Integrand F, int n, float& result) {
  gauss_legendre(lo, hi, X, F, n, result);
}

void GLIN2(float lo, float hi, float* X, Integrand F, int n, float& result) {
  gauss_legendre(lo, hi, X, F, n, result);
}

float PRIN(float* X) {
  const float c = std::cos(X[0]);
  const float s = std::sin(X[0]);
  float Y[8];
  for (int i = 1; i <= 4; ++i) Y[i] = X[i];
  Y[5] = c;
  Y[6] = s;
  Y[7] = c * s / (c * c - X[4]);
  float Q = 0.0f;
  GLIN2(-1.570796f, 1.570796f, Y, PRIN2, 16, Q);
  const float cl = std::cos(X[3] * c);
  return 4.0f * Q * (cl * cl) * s;
}

float PRIN2(float* Y) {
  const float phi = Y[0];
  const float u = Y[2] * Y[6] * std::sin(phi);
  const float t = std::sin(u);
  const float A = t * std::cos(phi) / (core::PI * std::sin(phi) * Y[6]);
  const float B = 2.0f * t * Y[7] / core::PI;
  return A * A + B * B;
}

void MPPRD(float W, float L, float f, float& G) {
  const float k = core::K_CM_PER_GHZ * f;
  float X[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  X[2] = k * W / 2.0f;
  X[3] = k * L / 2.0f;
  const float r = core::PI / (k * L);
  X[4] = r * r;
  float integral = 0.0f;
  GLIN1(0.0f, core::PI, X, PRIN, 16, integral);
  G = integral / core::ETA0;
}

namespace {

// The source patch's perimeter samples as the field kernel takes them,
// each current already weighted by its place in its edge's integral, with
// the wavenumber and the field factor. They do not depend on the
// observation point, so a mutual admittance forms them once for all its
// points.
struct PerimeterSource {
  float k = 0.0f;
  cplx factor;
  field::SourceArrays<4 * MAX_POINTS> samples;
};

// `current(t, a, b, R, V, edge)` gives the point and current of the patch.
template <class Current>
void perimeter_source(float a, float b, float G, float f, int Nint, PerimeterSource& e,
                      Current&& current) {
  const float lambda = core::C_M / f;
  e.k = 2.0f * core::PI / lambda;
  const float c = 2.0f * std::sqrt(1.0f / G);
  const float omega_eps0 = 2.0f * core::PI * f * core::EPS0;
  e.factor = c * cplx(0.0f, omega_eps0);
  const float h13 = b / static_cast<float>(Nint - 1);
  const float h24 = a / static_cast<float>(Nint - 1);
  e.samples.clear();
  RVec R;
  CVec V;
  for (int m = 1; m <= 4; ++m) {
    const float h = (m == 1 || m == 3) ? h13 : h24;
    for (int j = 1; j <= Nint; ++j) {
      const float t = static_cast<float>(j - 1) * h;
      current(t, a, b, R, V, m);
      const float w = simpson_weight(j, Nint, h);
      e.samples.add(R, {w * V[0], w * V[1], w * V[2]});
    }
  }
}

void perimeter_source(float a, float b, float G, float f, float p, int Nint, PerimeterSource& e) {
  perimeter_source(a, b, G, f, Nint, e, [p](float t, float a_, float b_, RVec& R, CVec& V, int k) {
    RPPERM(t, a_, b_, R, V, k, p);
  });
}

// The source of one linear mode (1 or 2) of the patch.
void mode_source(float a, float b, float G, float f, int mode, int Nint, PerimeterSource& e) {
  perimeter_source(a, b, G, f, Nint, e,
                   [mode](float t, float a_, float b_, RVec& R, CVec& V, int k) {
                     perimeter_mode_current(t, a_, b_, R, V, k, mode);
                   });
}

// H at P: the four edges' integrals in one weighted sum of the kernel.
void perimeter_field(const PerimeterSource& e, const RVec& P, CVec& H) {
  CVec W;
  field::dyadic_sum(P, e.samples.sources(), e.k, W);
  for (int i = 0; i < 3; ++i) H[i] = -(e.factor * W[i]);
}

// Patch 2 as the reactions walk it: its size in metres, the steps of its
// edges, its offset and the scale 1 / sqrt(G) of the currents.
struct ObservedPatch {
  float a2, b2, h13, h24, s, dx, dy;
};

ObservedPatch observed_patch(float G, float L2, float W2, float x, float y, int Nint) {
  ObservedPatch o;
  o.a2 = core::cm_to_m(L2);
  o.b2 = core::cm_to_m(W2);
  o.h13 = o.b2 / static_cast<float>(Nint - 1);
  o.h24 = o.a2 / static_cast<float>(Nint - 1);
  o.s = 1.0f / std::sqrt(G);
  o.dx = core::cm_to_m(x);
  o.dy = core::cm_to_m(y);
  return o;
}

// The reaction of the field of patch 1 (given by field(P, H)) on the current
// of patch 2, edge by edge of patch 2.
template <class Field>
cplx reaction(float G, float L2, float W2, float x, float y, int Nint, float p, Field&& field) {
  const auto [a2, b2, h13, h24, s, dx, dy] = observed_patch(G, L2, W2, x, y, Nint);

  cplx F[MAX_POINTS];
  cplx sum(0.0f, 0.0f);
  RVec R;
  RVec P;
  CVec V;
  CVec H;
  for (int k = 1; k <= 4; ++k) {
    const float h = (k == 1 || k == 3) ? h13 : h24;
    for (int j = 1; j <= Nint; ++j) {
      const float t = static_cast<float>(j - 1) * h;
      RPPERM(t, a2, b2, R, V, k, p);
      P = {R[0] + dx, R[1] + dy, R[2] + 0.0f};
      field(P, H);
      field::CCDOT(F[j - 1], H, V);
    }
    sum = sum + CSIMP(F, Nint, h);
  }
  return -sum / s;
}

// The reactions of both modes of patch 2 in the fields of both modes of
// patch 1, edge by edge of patch 2, as `reaction` forms one.
ModeMutuals mode_reactions(const PerimeterSource (&src)[2], float G, float L2, float W2, float x,
                           float y, int Nint) {
  const auto [a2, b2, h13, h24, s, dx, dy] = observed_patch(G, L2, W2, x, y, Nint);

  cplx F[2][2][MAX_POINTS];
  ModeMutuals sum{};
  RVec R;
  RVec P;
  CVec V[2];
  CVec H[2];
  for (int k = 1; k <= 4; ++k) {
    const float h = (k == 1 || k == 3) ? h13 : h24;
    for (int j = 1; j <= Nint; ++j) {
      const float t = static_cast<float>(j - 1) * h;
      perimeter_mode_current(t, a2, b2, R, V[0], k, 1);
      perimeter_mode_current(t, a2, b2, R, V[1], k, 2);
      P = {R[0] + dx, R[1] + dy, R[2] + 0.0f};
      for (int m = 0; m < 2; ++m) perimeter_field(src[m], P, H[m]);
      for (int o = 0; o < 2; ++o) {
        for (int m = 0; m < 2; ++m) field::CCDOT(F[o][m][j - 1], H[m], V[o]);
      }
    }
    for (int o = 0; o < 2; ++o) {
      for (int m = 0; m < 2; ++m) sum[o][m] = sum[o][m] + CSIMP(F[o][m], Nint, h);
    }
  }
  for (auto& row : sum) {
    for (cplx& v : row) v = -v / s;
  }
  return sum;
}

// The converged mutual admittances of the modes of patch 2 (a2 x b2 m, at
// (dx, dy)) in the fields of those of patch 1 (a1 x b1 m, at the origin).
ModeMutuals converged_modes(double a1, double b1, double a2, double b2, double dx, double dy,
                            float f) {
  ModeMutuals M{};
  for (int o = 0; o < 2; ++o) {
    const std::array<field::Path, 4> two = rect_mode_outline(a2, b2, dx, dy, o + 1);
    for (int m = 0; m < 2; ++m) {
      const std::array<field::Path, 4> one = rect_mode_outline(a1, b1, 0.0, 0.0, m + 1);
      M[o][m] = converged_mutual(one, two, f);
    }
  }
  return M;
}

// True when the perimeters of the two patches (metres) come within
// NEAR_SPACINGS steps of the coarsest edge rule, where the sampled rules
// miss the near field.
bool perimeters_near(float a1, float b1, float a2, float b2, double dx, double dy, int Nint) {
  const double spacing = std::max({a1, b1, a2, b2}) / static_cast<double>(Nint - 1);
  // The outlines lie at least as far apart as the two boxes they bound:
  // most separations need no closer look.
  const double box_gap = std::max(std::fabs(dx) - 0.5 * (static_cast<double>(a1) + a2),
                                  std::fabs(dy) - 0.5 * (static_cast<double>(b1) + b2));
  if (box_gap >= NEAR_SPACINGS * spacing) return false;
  const std::array<field::Path, 4> one = rect_outline(a1, b1, 0.0, 0.0, 0.0);
  const std::array<field::Path, 4> two = rect_outline(a2, b2, dx, dy, 0.0);
  return outlines_near(one, two, spacing);
}

}  // namespace

void RPNPAT(float a, float b, float G, float f, const RVec& P, float p, int Nint, CVec& H) {
  check_points("RPNPAT", Nint);
  PerimeterSource e;
  perimeter_source(a, b, G, f, p, Nint, e);
  perimeter_field(e, P, H);
}

void RPNPAT_PLAIN(float a, float b, float G, float f, const RVec& P, float p, int Nint, CVec& H) {
  check_points("RPNPAT", Nint);
  const float lambda = core::C_M / f;
  const float k = 2.0f * core::PI / lambda;
  const float c = 2.0f * std::sqrt(1.0f / G);
  const float omega_eps0 = 2.0f * core::PI * f * core::EPS0;
  const cplx factor = c * cplx(0.0f, omega_eps0);
  const float h13 = b / static_cast<float>(Nint - 1);
  const float h24 = a / static_cast<float>(Nint - 1);

  H = {cplx(0.0f, 0.0f), cplx(0.0f, 0.0f), cplx(0.0f, 0.0f)};
  RVec R;
  CVec V;
  CVec W;
  field::CMat Gd;
  CVec I;
  for (int m = 1; m <= 4; ++m) {
    const float h = (m == 1 || m == 3) ? h13 : h24;
    int K = -3;
    for (int j = 1; j <= Nint; ++j) {
      const float t = static_cast<float>(j - 1) * h;
      RPPERM(t, a, b, R, V, m, p);
      field::GREJC(P, R, k, Gd);
      field::CMTMUL(Gd, V, W);
      CSIMPA(W.data(), Nint, K, h, I.data());
    }
    for (int i = 0; i < 3; ++i) H[i] = H[i] - factor * I[i];
  }
}

cplx RMUTAL(float L1, float W1, float G, float L2, float W2, float f, float x, float y, int Nint,
            float p) {
  check_points("RMUTAL", Nint);
  const float a1 = core::cm_to_m(L1), b1 = core::cm_to_m(W1), a2 = core::cm_to_m(L2),
              b2 = core::cm_to_m(W2);
  const double dx = core::cm_to_m(x), dy = core::cm_to_m(y);
  if (perimeters_near(a1, b1, a2, b2, dx, dy, Nint)) {
    return converged_mutual(rect_outline(a1, b1, 0.0, 0.0, p), rect_outline(a2, b2, dx, dy, p), f);
  }
  PerimeterSource src;
  perimeter_source(a1, b1, G, f, p, Nint, src);
  return reaction(G, L2, W2, x, y, Nint, p,
                  [&](const RVec& P, CVec& H) { perimeter_field(src, P, H); });
}

ModeMutuals RMUTAL_MODES(float L1, float W1, float G, float L2, float W2, float f, float x, float y,
                         int Nint) {
  check_points("RMUTAL", Nint);
  const float a1 = core::cm_to_m(L1), b1 = core::cm_to_m(W1), a2 = core::cm_to_m(L2),
              b2 = core::cm_to_m(W2);
  const double dx = core::cm_to_m(x), dy = core::cm_to_m(y);
  if (perimeters_near(a1, b1, a2, b2, dx, dy, Nint)) {
    return converged_modes(a1, b1, a2, b2, dx, dy, f);
  }
  PerimeterSource src[2];
  for (int m = 0; m < 2; ++m) mode_source(a1, b1, G, f, m + 1, Nint, src[m]);
  return mode_reactions(src, G, L2, W2, x, y, Nint);
}

ModeMutuals RMUTAL_MODES_CONVERGED(float L1, float W1, float L2, float W2, float f, float x,
                                   float y) {
  return converged_modes(core::cm_to_m(L1), core::cm_to_m(W1), core::cm_to_m(L2), core::cm_to_m(W2),
                         core::cm_to_m(x), core::cm_to_m(y), f);
}

cplx RMUTAL_CONVERGED(float L1, float W1, float L2, float W2, float f, float x, float y, float p) {
  const float a1 = core::cm_to_m(L1), b1 = core::cm_to_m(W1), a2 = core::cm_to_m(L2),
              b2 = core::cm_to_m(W2);
  const std::array<field::Path, 4> one = rect_outline(a1, b1, 0.0, 0.0, p);
  const std::array<field::Path, 4> two =
      rect_outline(a2, b2, core::cm_to_m(x), core::cm_to_m(y), p);
  return converged_mutual(one, two, f);
}

cplx RMUTAL_PLAIN(float L1, float W1, float G, float L2, float W2, float f, float x, float y,
                  int Nint, float p) {
  check_points("RMUTAL", Nint);
  const float a1 = core::cm_to_m(L1);
  const float b1 = core::cm_to_m(W1);
  return reaction(G, L2, W2, x, y, Nint, p,
                  [&](const RVec& P, CVec& H) { RPNPAT_PLAIN(a1, b1, G, f, P, p, Nint, H); });
}

}  // namespace patch
