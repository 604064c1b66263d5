// Element description of mcsqr: one size, the resonant length, used for both
// sides; the self conductance comes from the table.
#include "mcsqr/element.h"

#include "mcsqr/square.h"

namespace mcsqr {

namespace {

patch::Element make_element() {
  patch::Element e;
  e.banner = " Mutual coupling between identical square patches";
  e.size_count = 1;
  e.size_prompts = {" Enter Patch Resonant Length ", ""};
  e.size_names = {"patch resonant length", ""};
  e.listing_file = "mcsqr.out";
  e.listing_title = " Mutual coupling between identical square patches";
  e.size_labels = {" Resonant Length:          ", ""};
  e.check_self = [](const patch::Sizes& cm, float f) { return self_term_problem(cm[0], f); };
  e.self_term = [](const patch::Sizes& cm, float f) { return RRADCN(cm[0] / (29.97925f / f)); };
  e.mutual = [](const patch::Sizes& cm, float, float f, float x, float y, int Nint, float p) {
    return SMUTAL(cm[0], cm[0], f, x, y, Nint, p);
  };
  e.touch = [](const patch::Sizes& cm, float x, float y) { return patches_meet(cm[0], x, y); };
  return e;
}

}  // namespace

const patch::Element& element() {
  static const patch::Element e = make_element();
  return e;
}

void MCSQR() { patch::run_patch_program(element()); }

}  // namespace mcsqr
