// Element description of mccirc: one size, the effective radius; the self
// conductance comes from the table.
#include "mccirc/element.h"

#include "api/engine.h"

namespace mccirc {

namespace {

patchprog::Element make_element() {
  patchprog::Element e;
  static_cast<mc::engine::PatchModel&>(e) = mc::engine::disc_model();
  // The banner has always had the capital C; the listing title the small c.
  e.banner = " Mutual coupling between identical Circular patches";
  e.size_prompts = {" Enter Patch Effective Radius ", ""};
  e.listing_file = "mccirc.out";
  e.listing_title = " Mutual coupling between identical circular patches";
  e.size_labels = {" Radius:                   ", ""};
  return e;
}

}  // namespace

const patchprog::Element& element() {
  static const patchprog::Element e = make_element();
  return e;
}

void MCCIRC() { patchprog::run_patch_program(element()); }

}  // namespace mccirc
