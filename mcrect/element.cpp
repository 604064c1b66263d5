// The rectangular patch: two sizes (resonant length along x, width along y),
// G and the mutual admittance both from the same perimeter currents.
#include "mcrect/element.h"

#include <cmath>

#include "patch/rect.h"
#include "patch/self_conductance.h"

namespace mcrect {

namespace {

patchprog::Element make_element() {
  patchprog::Element e;
  e.banner = " Mutual coupling between identical rect. patches";
  e.size_count = 2;
  e.size_prompts = {" Enter Patch Effective Length ", " Enter non-resonant width "};
  e.size_names = {"patch effective length", "non-resonant width"};
  e.listing_file = "mcrect.out";
  e.listing_title = " Mutual coupling between identical rect. patches";
  e.size_labels = {" Resonant Length:          ", " Non-resonant Width:       "};
  e.check_self = [](const patchprog::Sizes& cm, float f) {
    return patch::rect_self_conductance_problem(cm[0], cm[1], f);
  };
  // Re Y11 of the perimeter current that the mutual admittance integrates,
  // so that Y21 / Y11 compares the two reactions of one current.
  e.self_term = [](const patchprog::Sizes& cm, float f) {
    return patch::rect_self_conductance(cm[0], cm[1], f);
  };
  e.mutual = [](const patchprog::Sizes& cm, float G, float f, float x, float y, int Nint, float p) {
    return patch::RMUTAL(cm[0], cm[1], G, cm[0], cm[1], f, x, y, Nint, p);
  };
  // Two equal rectangles meet when their centres are no farther apart than
  // one length along x and one width along y.
  e.touch = [](const patchprog::Sizes& cm, float x, float y) {
    return std::fabs(x) <= cm[0] && std::fabs(y) <= cm[1];
  };
  return e;
}

}  // namespace

const patchprog::Element& element() {
  static const patchprog::Element e = make_element();
  return e;
}

void MCRECT() { patchprog::run_patch_program(element()); }

}  // namespace mcrect
