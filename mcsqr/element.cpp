// Element description of mcsqr: one size, the resonant length, used for both
// sides; the self conductance is Re Y11 of the square's own perimeter
// current.
#include "mcsqr/element.h"

#include "api/engine.h"

namespace mcsqr {

namespace {

patchprog::Element make_element() {
  patchprog::Element e;
  static_cast<mc::engine::PatchModel&>(e) = mc::engine::square_model();
  e.banner = " Mutual coupling between identical square patches";
  e.size_prompts = {" Enter Patch Resonant Length ", ""};
  e.listing_file = "mcsqr.out";
  e.listing_title = " Mutual coupling between identical square patches";
  e.size_labels = {" Resonant Length:          ", ""};
  return e;
}

}  // namespace

const patchprog::Element& element() {
  static const patchprog::Element e = make_element();
  return e;
}

void MCSQR() { patchprog::run_patch_program(element()); }

}  // namespace mcsqr
