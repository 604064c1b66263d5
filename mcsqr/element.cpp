// Element description of mcsqr: one size, the resonant length, used for both
// sides; the self conductance comes from the table.
#include "mcsqr/element.h"

#include "mcsqr/square.h"

namespace mcsqr {

const patchprog::Element& element() {
  static const patchprog::Element e = patchprog::table_element({
      " Mutual coupling between identical square patches",
      " Enter Patch Resonant Length ",
      "patch resonant length",
      "mcsqr.out",
      " Mutual coupling between identical square patches",
      " Resonant Length:          ",
      self_term_problem,
      RRADCN,
      SMUTAL,
      patches_meet,
  });
  return e;
}

void MCSQR() { patchprog::run_patch_program(element()); }

}  // namespace mcsqr
