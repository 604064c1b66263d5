// Square-patch model. The field and the reaction are those of the
// rectangular patch with the width equal to the length; only the self
// conductance differs, taken from a table instead of being integrated.
#include "patch/square.h"

#include <cmath>

#include "core/constants.h"
#include "core/units.h"
#include "patch/kernel.h"
#include "patch/rect.h"

namespace mcsqr {

// The abscissae ascend in even steps of 0.02, and row i pairs with row i of RT_VALUE, so a row is
// added or removed in both tables together with RT_ROWS.
const std::array<float, RT_ROWS> RT_X = {0.10f, 0.12f, 0.14f, 0.16f, 0.18f, 0.20f, 0.22f, 0.24f,
                                         0.26f, 0.28f, 0.30f, 0.32f, 0.34f, 0.36f, 0.38f, 0.40f,
                                         0.42f, 0.44f, 0.46f, 0.48f, 0.50f, 0.52f};

const std::array<float, RT_ROWS> RT_VALUE = {111.6f,  93.759f, 81.13f,  71.755f, 64.546f, 58.848f,
                                             54.246f, 50.458f, 47.292f, 44.606f, 42.296f, 40.283f,
                                             38.504f, 36.911f, 35.464f, 34.131f, 32.885f, 31.707f,
                                             30.579f, 29.49f,  28.431f, 27.398f};

float square_rt(float x) { return patch::ALINP(x, RT_X.data(), RT_VALUE.data(), RT_ROWS, 3); }

// Rt falls as the side grows, so G rises: at the row x = 0.50, Rt = 28.431 and 1 / (28.431 / 2)^2
// is about 4.95 mS.
float RRADCN(float x) { return patch::conductance_from_rt(square_rt(x)); }

void SPNPAT(float a, float f, const RVec& P, float p, int Nint, CVec& H) {
  patch::check_points("SPNPAT", Nint);
  const float G = RRADCN(a / (core::C_M / f));
  patch::RPNPAT(a, a, G, f, P, p, Nint, H);
}

cplx SMUTAL(float L1, float L2, float f, float x, float y, int Nint, float p) {
  patch::check_points("SMUTAL", Nint);
  // Only the table ratio needs L1 in metres; RMUTAL takes the sides in centimetres. G belongs to
  // patch 1, so L2 does not enter it.
  const float G = RRADCN(core::cm_to_m(L1) / (core::C_M / f));
  return patch::RMUTAL(L1, L1, G, L2, L2, f, x, y, Nint, p);
}

patch::ModeMutuals SMUTAL_MODES(float L1, float L2, float f, float x, float y, int Nint) {
  patch::check_points("SMUTAL", Nint);
  const float G = RRADCN(core::cm_to_m(L1) / (core::C_M / f));
  return patch::RMUTAL_MODES(L1, L1, G, L2, L2, f, x, y, Nint);
}

void SPNPAT_PLAIN(float a, float f, const RVec& P, float p, int Nint, CVec& H) {
  patch::check_points("SPNPAT", Nint);
  const float G = RRADCN(a / (core::C_M / f));
  patch::RPNPAT_PLAIN(a, a, G, f, P, p, Nint, H);
}

cplx SMUTAL_PLAIN(float L1, float L2, float f, float x, float y, int Nint, float p) {
  patch::check_points("SMUTAL", Nint);
  const float G = RRADCN(core::cm_to_m(L1) / (core::C_M / f));
  return patch::RMUTAL_PLAIN(L1, L1, G, L2, L2, f, x, y, Nint, p);
}

std::string self_term_problem(float L_cm, float f) {
  const float ratio = L_cm / (core::C_CM / f);
  // The range is fixed text and has to follow the end rows of RT_X.
  return patch::table_self_term_problem("L/lambda", ratio, square_rt(ratio), "0.10 to 0.52");
}

// The half sides add up to L_cm, so the squares are apart once either offset exceeds it. With L_cm
// = 3, offsets (3, 3) meet at a corner and (3.1, 0) do not.
bool patches_meet(float L_cm, float x, float y) {
  return std::fabs(x) <= L_cm && std::fabs(y) <= L_cm;
}

}  // namespace mcsqr
