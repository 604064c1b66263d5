// The driver shared by the three patch programs: start-up and input mode,
// the element's parameter questions and listing header, the endless loop of
// radial lines with its two stops, the sweep of separations, the listing
// rows and the three plot offers. Each program hands it an element
// description; the driver knows nothing of the element's physics.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/scheduler.h"
#include "patch/kernel.h"

namespace patchprog {

using patch::cplx;

// Sizes of the element in centimetres, in the order they were asked
// (size[1] is unused by an element of one size).
using Sizes = std::array<float, 2>;

struct Element {
  // Console line before the input-mode prompt.
  std::string banner;
  // 1 or 2 sizes, asked after the units prompt.
  int size_count = 1;
  std::array<std::string, 2> size_prompts;
  // How the sizes are named in the message of a rejected answer.
  std::array<std::string, 2> size_names;

  // Listing file, its title line and one header line per size: the label,
  // then fixed(8,4) of the size as entered; the first size line also gets
  // the unit label.
  std::string listing_file;
  std::string listing_title;
  std::array<std::string, 2> size_labels;

  // Optional check at the frequency question: "" when the self term can be
  // formed for these sizes (cm) at this frequency (GHz), otherwise what is
  // wrong. The invalid-answer rule then applies to the frequency.
  std::function<std::string(const Sizes& cm, float f)> check_self;
  // Self-conductance G of one element.
  std::function<float(const Sizes& cm, float f)> self_term;
  // Mutual admittance Y21 of the second element centred at (x, y) cm.
  // mutual and touch are called from several threads at once.
  std::function<cplx(const Sizes& cm, float G, float f, float x, float y, int Nint, float p)>
      mutual;
  // True when the two elements, centres (x, y) cm apart, touch or overlap.
  std::function<bool(const Sizes& cm, float x, float y)> touch;
};

// The element of one size whose self term depends on its size in
// wavelengths only: mcsqr and mccirc. `rt_problem` checks the size at the
// frequency question, `self_term` gives G from the size in wavelengths,
// `mutual` is the model's admittance (patch 1 and patch 2 of the same size),
// `meet` its touch test.
struct TableElement {
  std::string banner;
  std::string size_prompt;
  std::string size_name;
  std::string listing_file;
  std::string listing_title;
  std::string size_label;
  std::string (*rt_problem)(float size_cm, float f);
  float (*self_term)(float size_in_wavelengths);
  cplx (*mutual)(float size1_cm, float size2_cm, float f, float x, float y, int Nint, float p);
  bool (*meet)(float size_cm, float x, float y);
};
Element table_element(const TableElement& t);

// The notes written in place of the numbers of a separation at which the
// elements touch or overlap, or whose coupling came out not finite. Such a
// separation is left out of the plotted arrays.
inline constexpr const char* TOUCH_NOTE = "  no result: the elements touch or overlap";
inline constexpr const char* NOT_FINITE_NOTE = "  no result: the coupling is not finite";

// One computed separation of a sweep.
struct SweepPoint {
  bool touching = false;
  cplx y21{0.0f, 0.0f};
};

// What a sweep needs besides the element.
struct SweepSetup {
  Sizes cm{0.0f, 0.0f};
  float G = 0.0f;
  float f = 0.0f;
  float lambda_cm = 0.0f;
  float unit_factor = 1.0f;
  float phi = 0.0f;
  float p = 0.0f;
  int Nint = 0;
  float start = 0.0f;
  float step = 0.0f;
  int mode = 1;
};

// Separation i (1-based) as entered, and its distance in centimetres.
float separation(const SweepSetup& s, int i);
float distance_cm(const SweepSetup& s, float R);

// Separation i (1-based) of the sweep, computed whole on the calling thread.
SweepPoint sweep_point(const Element& e, const SweepSetup& s, int i);

// The count separations first, first + 1, ... (1-based) into
// out[0..count-1] on the scheduler's threads; the values do not depend on
// the number of threads.
void compute_sweep(const Element& e, const SweepSetup& s, int first, int count, SweepPoint* out,
                   core::Scheduler& threads);

// Runs the whole patch program for this element, the sweeps on the given
// threads (all the CPUs the process may use without one). Returns only by
// an exception: io::OrderlyStop for the two stops, io::Error for a failure.
void run_patch_program(const Element& e);
void run_patch_program(const Element& e, core::Scheduler& threads);

}  // namespace patchprog
