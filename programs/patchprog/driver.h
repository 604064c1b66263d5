// The driver shared by the three patch programs: start-up and input mode,
// the element's parameter questions and listing header, the endless loop of
// radial lines with its two stops, the sweep of separations, the listing
// rows and the three plot offers. Each program hands it an element
// description; the driver knows nothing of the element's physics.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "api/engine.h"
#include "core/scheduler.h"
#include "patch/kernel.h"

namespace patchprog {

using mc::engine::Sizes;
using patch::cplx;

// The element's physics (its sizes, self term, mutual admittance and touch
// test) and what the dialogue and the listing say of it.
struct Element : mc::engine::PatchModel {
  // The program's name (mcrect, ...) and the first line of its --help.
  std::string program;
  std::string summary;
  // Console line before the input-mode prompt.
  std::string banner;
  // The questions of the sizes, asked after the units prompt.
  std::array<std::string, 2> size_prompts;

  // Listing file, its title line and one header line per size: the label,
  // then fixed(8,4) of the size as entered; the first size line also gets
  // the unit label.
  std::string listing_file;
  std::string listing_title;
  std::array<std::string, 2> size_labels;
};

// One computed separation of a sweep.
using SweepPoint = mc::engine::PatchRow;

// What a sweep needs besides the element: the radial line as the model
// takes it, and the separations as the dialogue gave them.
struct SweepSetup : mc::engine::PatchLine {
  float lambda_cm = 0.0f;
  float unit_factor = 1.0f;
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

// The program of element e under the command line of the suite
// (cli/frame.h): its exit status.
int run_command_line(int argc, char** argv, const Element& e);

}  // namespace patchprog
