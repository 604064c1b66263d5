// Element description of mccirc: one size, the effective radius; the self
// conductance comes from the table.
#include "mccirc/element.h"

#include "mccirc/circle.h"

namespace mccirc {

const patchprog::Element& element() {
  // The banner has always had the capital C; the listing title the small c.
  static const patchprog::Element e = patchprog::table_element({
      " Mutual coupling between identical Circular patches",
      " Enter Patch Effective Radius ",
      "patch effective radius",
      "mccirc.out",
      " Mutual coupling between identical circular patches",
      " Radius:                   ",
      self_term_problem,
      CRADCN,
      CMUTAL,
      patches_meet,
  });
  return e;
}

void MCCIRC() { patchprog::run_patch_program(element()); }

}  // namespace mccirc
