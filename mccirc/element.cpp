// Element description of mccirc: one size, the effective radius; the self
// conductance comes from the table.
#include "mccirc/element.h"

#include "mccirc/circle.h"

namespace mccirc {

namespace {

patch::Element make_element() {
  patch::Element e;
  // The banner has always had the capital C; the listing title the small c.
  e.banner = " Mutual coupling between identical Circular patches";
  e.size_count = 1;
  e.size_prompts = {" Enter Patch Effective Radius ", ""};
  e.size_names = {"patch effective radius", ""};
  e.listing_file = "mccirc.out";
  e.listing_title = " Mutual coupling between identical circular patches";
  e.size_labels = {" Radius:                   ", ""};
  e.check_self = [](const patch::Sizes& cm, float f) { return self_term_problem(cm[0], f); };
  e.self_term = [](const patch::Sizes& cm, float f) { return CRADCN(cm[0] / (29.97925f / f)); };
  e.mutual = [](const patch::Sizes& cm, float, float f, float x, float y, int Nint, float p) {
    return CMUTAL(cm[0], cm[0], f, x, y, Nint, p);
  };
  e.touch = [](const patch::Sizes& cm, float x, float y) { return patches_meet(cm[0], x, y); };
  return e;
}

}  // namespace

const patch::Element& element() {
  static const patch::Element e = make_element();
  return e;
}

void MCCIRC() { patch::run_patch_program(element()); }

}  // namespace mccirc
