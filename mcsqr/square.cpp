// Square-patch model. The field and the reaction are those of the
// rectangular patch with the width equal to the length; only the self
// conductance differs, taken from a table instead of being integrated.
#include "mcsqr/square.h"

#include <cmath>

#include "field/green.h"
#include "patch/kernel.h"
#include "patch/rect.h"

namespace mcsqr {

// Side over wavelength in steps of 0.02. Entry i belongs to RT_VALUE[i], so the two arrays must
// change together, and an initialiser list shorter than RT_ROWS would compile with zeros at the
// end.
const std::array<float, RT_ROWS> RT_X = {0.10f, 0.12f, 0.14f, 0.16f, 0.18f, 0.20f, 0.22f, 0.24f,
                                         0.26f, 0.28f, 0.30f, 0.32f, 0.34f, 0.36f, 0.38f, 0.40f,
                                         0.42f, 0.44f, 0.46f, 0.48f, 0.50f, 0.52f};

const std::array<float, RT_ROWS> RT_VALUE = {111.6f,  93.759f, 81.13f,  71.755f, 64.546f, 58.848f,
                                             54.246f, 50.458f, 47.292f, 44.606f, 42.296f, 40.283f,
                                             38.504f, 36.911f, 35.464f, 34.131f, 32.885f, 31.707f,
                                             30.579f, 29.49f,  28.431f, 27.398f};

float square_rt(float x) { return patch::ALINP(x, RT_X.data(), RT_VALUE.data(), RT_ROWS, 3); }

// x is the side divided by the wavelength, both in the same unit.
float RRADCN(float x) { return patch::conductance_from_rt(square_rt(x)); }

namespace {

// The reference path: the source square's perimeter samples, edge by edge,
// and its factors, formed once for all observation points, and the field
// taken one GREJC_APPLY (GREJC and CMTMUL to the bit) and CSIMPA at a time.
struct SourcePerimeter {
  int n = 0;
  float h = 0.0f;
  float k = 0.0f;
  cplx scale;
  // Packed by the n in use, not by MAX_POINTS: with n = 5 the second edge starts at index 5.
  // Entries from 4 n on are not set.
  std::array<RVec, 4 * patch::MAX_POINTS> R;
  std::array<CVec, 4 * patch::MAX_POINTS> V;
};

// Takes a in metres and f in GHz, so 3 GHz gives a lambda of about 0.0999 m. Nint must be at least
// 2 because the step divides by Nint - 1.
void source_perimeter(float a, float f, float p, int Nint, SourcePerimeter& e) {
  const float lambda = 0.2997925f / f;
  e.k = 2.0f * 3.141593f / lambda;
  const float G = RRADCN(a / lambda);
  const float c = 2.0f * std::sqrt(1.0f / G);
  e.h = a / static_cast<float>(Nint - 1);
  const float weps = 2.0f * 3.141593f * f * 0.008854185f;
  e.scale = c * cplx(0.0f, weps);
  e.n = Nint;
  for (int m = 1; m <= 4; ++m) {
    for (int j = 1; j <= Nint; ++j) {
      const float t = static_cast<float>(j - 1) * e.h;
      const int at = (m - 1) * Nint + (j - 1);
      patch::RPPERM(t, a, a, e.R[at], e.V[at], m, p);
    }
  }
}

void perimeter_field(const SourcePerimeter& e, const RVec& P, CVec& H) {
  H = {cplx(0.0f, 0.0f), cplx(0.0f, 0.0f), cplx(0.0f, 0.0f)};
  CVec W, I;
  for (int m = 0; m < 4; ++m) {
    int K = -3;
    for (int j = 0; j < e.n; ++j) {
      const int at = m * e.n + j;
      field::GREJC_APPLY(P, e.R[at], e.k, e.V[at], W);
      patch::CSIMPA(W.data(), e.n, K, e.h, I.data());
    }
    for (int i = 0; i < 3; ++i) H[i] = H[i] - e.scale * I[i];
  }
}

}  // namespace

void SPNPAT(float a, float f, const RVec& P, float p, int Nint, CVec& H) {
  patch::check_points("SPNPAT", Nint);
  const float G = RRADCN(a / (0.2997925f / f));
  patch::RPNPAT(a, a, G, f, P, p, Nint, H);
}

// L1, L2, x and y are in cm; the factor 0.01 is needed only for the table ratio. For L1 = 3 and f
// = 3 that is 0.03 / 0.0999, about 0.30, where the table holds 42.296.
cplx SMUTAL(float L1, float L2, float f, float x, float y, int Nint, float p) {
  patch::check_points("SMUTAL", Nint);
  const float G = RRADCN(0.01f * L1 / (0.2997925f / f));
  return patch::RMUTAL(L1, L1, G, L2, L2, f, x, y, Nint, p);
}

void SPNPAT_PLAIN(float a, float f, const RVec& P, float p, int Nint, CVec& H) {
  patch::check_points("SPNPAT", Nint);
  SourcePerimeter e;
  source_perimeter(a, f, p, Nint, e);
  perimeter_field(e, P, H);
}

cplx SMUTAL_PLAIN(float L1, float L2, float f, float x, float y, int Nint, float p) {
  patch::check_points("SMUTAL", Nint);
  const float a1 = 0.01f * L1;
  const float a2 = 0.01f * L2;
  const float lambda = 0.2997925f / f;
  const float h = a2 / static_cast<float>(Nint - 1);
  const float G = RRADCN(a1 / lambda);
  // The source scale carries 2 / sqrt(G), so dividing by s at the end cancels G and leaves a
  // factor of 2, apart from rounding.
  const float s = 1.0f / std::sqrt(G);

  SourcePerimeter src;
  source_perimeter(a1, f, p, Nint, src);
  std::array<cplx, patch::MAX_POINTS> F;
  cplx sum(0.0f, 0.0f);
  RVec R, P;
  CVec V, H;
  // Each of the 4 Nint points on the second patch sums over all 4 Nint source samples, so the cost
  // grows with Nint squared.
  for (int k = 1; k <= 4; ++k) {
    for (int j = 1; j <= Nint; ++j) {
      const float t = static_cast<float>(j - 1) * h;
      patch::RPPERM(t, a2, a2, R, V, k, p);
      P = {R[0] + 0.01f * x, R[1] + 0.01f * y, R[2]};
      perimeter_field(src, P, H);
      field::CCDOT(F[j - 1], H, V);
    }
    sum = sum + patch::CSIMP(F.data(), Nint, h);
  }
  return -sum / s;
}

std::string self_term_problem(float L_cm, float f) {
  // Both lengths are in cm here, which gives the same ratio as the metre form in SMUTAL. The range
  // text has to follow the ends of RT_X.
  const float ratio = L_cm / (29.97925f / f);
  return patch::table_self_term_problem("L/lambda", ratio, square_rt(ratio), "0.10 to 0.52");
}

// Contact counts as meeting, and both offsets must be within the side: for L_cm = 3, (3, 0) meets
// and (3.1, 0) does not.
bool patches_meet(float L_cm, float x, float y) {
  return std::fabs(x) <= L_cm && std::fabs(y) <= L_cm;
}

}  // namespace mcsqr
