// The rectangular patch: two sizes (resonant length along x, width along y),
// G and the mutual admittance both from the same perimeter currents.
#include "mcrect/element.h"

#include "api/engine.h"

namespace mcrect {

namespace {

patchprog::Element make_element() {
  patchprog::Element e;
  static_cast<mc::engine::PatchModel&>(e) = mc::engine::rect_model();
  e.banner = " Mutual coupling between identical rect. patches";
  e.size_prompts = {" Enter Patch Effective Length ", " Enter non-resonant width "};
  e.listing_file = "mcrect.out";
  e.listing_title = " Mutual coupling between identical rect. patches";
  e.size_labels = {" Resonant Length:          ", " Non-resonant Width:       "};
  return e;
}

}  // namespace

const patchprog::Element& element() {
  static const patchprog::Element e = make_element();
  return e;
}

void MCRECT() { patchprog::run_patch_program(element()); }

}  // namespace mcrect
