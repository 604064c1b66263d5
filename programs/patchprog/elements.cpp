// The table of the patch programs. The rectangle has two sizes (resonant
// length along x, width along y); the square one, used for both sides; the
// disc one, its radius. The model of each row gives its self-conductance,
// mutual admittance and touch test.
#include "patchprog/elements.h"

#include <array>
#include <stdexcept>
#include <string>

#include "api/engine.h"

namespace patchprog {

namespace {

struct Row {
  const char* program;
  const char* summary;  // first line of --help
  const char* banner;
  std::array<const char*, 2> size_prompts;
  const char* listing_title;
  std::array<const char*, 2> size_labels;
  const mc::engine::PatchModel& (*model)();
};

// The disc's banner has always had the capital C, its listing title the
// small c.
constexpr Row ROWS[] = {
    {"mcrect",
     "Mutual coupling between two identical rectangular microstrip patches",
     " Mutual coupling between identical rect. patches",
     {" Enter Patch Effective Length ", " Enter non-resonant width "},
     " Mutual coupling between identical rect. patches",
     {" Resonant Length:          ", " Non-resonant Width:       "},
     mc::engine::rect_model},
    {"mcsqr",
     "Mutual coupling between two identical square microstrip patches",
     " Mutual coupling between identical square patches",
     {" Enter Patch Resonant Length ", ""},
     " Mutual coupling between identical square patches",
     {" Resonant Length:          ", ""},
     mc::engine::square_model},
    {"mccirc",
     "Mutual coupling between two identical circular microstrip patches",
     " Mutual coupling between identical Circular patches",
     {" Enter Patch Effective Radius ", ""},
     " Mutual coupling between identical circular patches",
     {" Radius:                   ", ""},
     mc::engine::disc_model},
};
constexpr std::size_t COUNT = sizeof ROWS / sizeof ROWS[0];

Element element_of(const Row& row) {
  Element e;
  static_cast<mc::engine::PatchModel&>(e) = row.model();
  e.program = row.program;
  e.summary = row.summary;
  e.banner = row.banner;
  e.size_prompts = {row.size_prompts[0], row.size_prompts[1]};
  e.listing_file = e.program + ".out";
  e.listing_title = row.listing_title;
  e.size_labels = {row.size_labels[0], row.size_labels[1]};
  return e;
}

}  // namespace

const Element& element(std::string_view program) {
  static const std::array<Element, COUNT> elements = [] {
    std::array<Element, COUNT> all;
    for (std::size_t k = 0; k < COUNT; ++k) all[k] = element_of(ROWS[k]);
    return all;
  }();
  for (const Element& e : elements) {
    if (e.program == program) return e;
  }
  throw std::invalid_argument("no patch program '" + std::string(program) + "'");
}

void MCRECT() { run_patch_program(element("mcrect")); }
void MCSQR() { run_patch_program(element("mcsqr")); }
void MCCIRC() { run_patch_program(element("mccirc")); }

}  // namespace patchprog
