// The rectangular patch: two sizes (resonant length along x, width along y),
// G integrated from the radiation pattern, the mutual admittance from the
// perimeter currents.
#include "mcrect/mcrect.h"

#include <cmath>

#include "patch/rect.h"

namespace mcrect {

namespace {

patch::Element make_element() {
  patch::Element e;
  e.banner = " Mutual coupling between identical rect. patches";
  e.size_count = 2;
  e.size_prompts = {" Enter Patch Effective Length ", " Enter non-resonant width "};
  e.size_names = {"patch effective length", "non-resonant width"};
  e.listing_file = "mcrect.out";
  e.listing_title = " Mutual coupling between identical rect. patches";
  e.size_labels = {" Resonant Length:          ", " Non-resonant Width:       "};
  e.self_term = [](const patch::Sizes& cm, float f) {
    float G = 0.0f;
    patch::MPPRD(cm[1], cm[0], f, G);
    return G;
  };
  e.mutual = [](const patch::Sizes& cm, float G, float f, float x, float y, int Nint, float p) {
    return patch::RMUTAL(cm[0], cm[1], G, cm[0], cm[1], f, x, y, Nint, p);
  };
  // Two equal rectangles meet when their centres are no farther apart than
  // one length along x and one width along y.
  e.touch = [](const patch::Sizes& cm, float x, float y) {
    return std::fabs(x) <= cm[0] && std::fabs(y) <= cm[1];
  };
  return e;
}

}  // namespace

const patch::Element& element() {
  static const patch::Element e = make_element();
  return e;
}

void MCRECT() { patch::run_patch_program(element()); }

}  // namespace mcrect
