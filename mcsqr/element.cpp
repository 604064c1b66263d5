// Element description of mcsqr: one size, the resonant length, used for both
// sides; the self conductance is Re Y11 of the square's own perimeter
// current.
#include "mcsqr/element.h"

#include <string>

#include "core/constants.h"
#include "mcsqr/square.h"
#include "patch/self_conductance.h"

namespace mcsqr {

namespace {

// The table still scales the field inside SMUTAL (the scaling cancels in
// Y21), so a size where it makes no sense is refused as before; so is a
// square too large to integrate its self-conductance.
std::string square_problem(float L_cm, float f) {
  std::string problem = self_term_problem(L_cm, f);
  if (problem.empty()) problem = patch::rect_self_conductance_problem(L_cm, L_cm, f);
  return problem;
}

// G depends on L / lambda only; it is formed at 1 GHz.
float square_self_conductance(float x) {
  const float L_cm = x * core::C_CM;
  return patch::rect_self_conductance(L_cm, L_cm, 1.0f);
}

}  // namespace

const patchprog::Element& element() {
  static const patchprog::Element e = patchprog::table_element({
      " Mutual coupling between identical square patches",
      " Enter Patch Resonant Length ",
      "patch resonant length",
      "mcsqr.out",
      " Mutual coupling between identical square patches",
      " Resonant Length:          ",
      square_problem,
      square_self_conductance,
      SMUTAL,
      patches_meet,
  });
  return e;
}

void MCSQR() { patchprog::run_patch_program(element()); }

}  // namespace mcsqr
