// The one path from an element's parameters to the rows of a sweep, in the
// models' own units and single precision: centimetres for the patches,
// metres for the dipoles, GHz, degrees for the radial line. The programs
// convert the answers of their dialogues into these units and call it; the
// API in coupling.h converts metres into them and calls it. The answer
// checks of the dialogues live here too, so that one rule has one wording.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "api/coupling.h"
#include "core/scheduler.h"
#include "patch/kernel.h"
#include "vee/current.h"
#include "vee/impedance.h"
#include "vee/sweep.h"

namespace mc::engine {

using field::cplx;
using field::RVec;

// ---------------------------------------------------------------------------
// Answer checks: "" for a usable value, otherwise what is wrong with it.

// A tilt of the arms, in degrees: less than 90 either way.
std::string tilt_problem(float tilt_deg);
// A frequency for a dipole of length L_m: greater than 0, and not one that
// makes the length a whole number of wavelengths.
std::string vee_frequency_problem(float L_m, float f);
// Points per arm of a self or mutual integral.
std::string vee_points_problem(int n);
// The mutual points over ground, where the table holds the image as well.
std::string vee_ground_problem(int NM);
// The heights (m) of both centres over ground: every point of both dipoles
// above the plane.
std::string vee_heights_problem(float h1_m, float h2_m, float L, const RVec& uA, const RVec& uB);
// The self impedance of a dipole (1 or 2): the coupling needs a positive,
// finite self resistance.
std::string vee_self_problem(int dipole, cplx Z);
// Points in the edge or rim integrals of a patch: 2 to patch::MAX_POINTS.
std::string patch_points_problem(int Nint);

// ---------------------------------------------------------------------------
// Vee dipoles (metres, radians, GHz).

// The arm directions of a Vee whose arms go down by `tilt` radians.
void vee_arms(float tilt, RVec& uA, RVec& uB);

// The computed values of one separation.
struct VeeRow {
  Note note = Note::NONE;
  cplx z21{0.0f, 0.0f};      // mutual impedance, ohm
  float coupling = 0.0f;     // dB
  cplx z21_r11{0.0f, 0.0f};  // Z21 / R11, each part divided by R11
  cplx zin{0.0f, 0.0f};      // input impedance of dipole 1, ohm
};

// The self impedances of both dipoles of the line's shape, dipole 1 centred
// at height h1 and dipole 2 at line.C2, NS points per arm, each from its own
// table built in memory.
void vee_self_impedances(const mcvee::RadialLine& line, float f, int NS, int ground, float h1,
                         cplx& Z11, cplx& Z22, core::Scheduler* threads);

// The table of dipole 2 (line.NM points per arm), with its image over
// ground, built in memory as the program loads it from its current file.
mcvee::DipoleTable vee_source_table(const mcvee::RadialLine& line, float f, int ground);

// The row at the centre distance d (m) of the line, against the table T of
// dipole 2, with the self impedances Z11, Z22 and their conjugates as the
// terminations.
VeeRow vee_row(const mcvee::RadialLine& line, const mcvee::CurrentTable& T, cplx Z11, cplx Z22,
               float d);

// How far (dB) the coupling of a row with a result lies from the converged
// value of the model at the distance d: what the sampled rule with line.NM
// points misses there. NaN when no converged value is formed (dipoles too
// long for it).
float vee_sampling_error_db(const mcvee::RadialLine& line, float k, cplx Z11, cplx Z22, float d,
                            const VeeRow& row);

// The rows of the n distances d[0 .. n-1] into out[0 .. n-1] on the
// scheduler's threads, each whole on one thread; done(i) on the calling
// thread as soon as rows 0 .. i are in.
void vee_rows(const mcvee::RadialLine& line, const mcvee::CurrentTable& T, cplx Z11, cplx Z22,
              const float* d, int n, VeeRow* out, core::Scheduler& threads,
              const std::function<void(int)>& done = {});

// ---------------------------------------------------------------------------
// Patches (centimetres, GHz, degrees).

// Sizes in centimetres, in the order the dialogue asks them (size[1] is
// unused by an element of one size).
using Sizes = std::array<float, 2>;

// The physics of one kind of patch.
struct PatchModel {
  // 1 or 2 sizes, and how a rejected size is named.
  int size_count = 1;
  std::array<std::string, 2> size_names;
  // Optional check of the frequency: "" when the self term can be formed
  // for these sizes at this frequency (GHz), otherwise what is wrong.
  std::function<std::string(const Sizes& cm, float f)> check_self;
  // Self-conductance G of one element.
  std::function<float(const Sizes& cm, float f)> self_term;
  // Mutual admittance Y21 of the second element centred at (x, y) cm.
  // mutual and touch are called from several threads at once.
  std::function<cplx(const Sizes& cm, float G, float f, float x, float y, int Nint, float p)>
      mutual;
  // True when the two elements, centres (x, y) cm apart, touch or overlap.
  std::function<bool(const Sizes& cm, float x, float y)> touch;
  // The converged Y21 that `mutual` samples with Nint points, whatever the
  // separation.
  std::function<cplx(const Sizes& cm, float f, float x, float y, float p)> converged;
  // The mutual admittances of the element's two linear modes, which a
  // polarization p /= 0 feeds together (patch/polarization.h), sampled as
  // `mutual` samples, and converged.
  std::function<patch::ModeMutuals(const Sizes& cm, float G, float f, float x, float y, int Nint)>
      modes;
  std::function<patch::ModeMutuals(const Sizes& cm, float f, float x, float y)> converged_modes;
  // Optional: "" when the element takes the polarization p as its model
  // means it, otherwise a warning of what its rows are instead.
  std::function<std::string(const Sizes& cm, float p)> polarization_warning;
};

const PatchModel& rect_model();
const PatchModel& square_model();
const PatchModel& disc_model();

// "" when G is a usable self-conductance of these sizes at f, otherwise
// why no coupling can be computed.
std::string conductance_problem(const PatchModel& m, const Sizes& cm, float f, float G);

// One radial line of a patch pair: sizes, self-conductance, frequency, the
// angle (degrees), the polarization and the points in the integrals.
struct PatchLine {
  Sizes cm{0.0f, 0.0f};
  float G = 0.0f;
  float f = 0.0f;
  float phi = 0.0f;
  float p = 0.0f;
  int Nint = 0;
};

// The computed values of one separation.
struct PatchRow {
  Note note = Note::NONE;
  bool touching = false;
  cplx y21{0.0f, 0.0f};         // mutual admittance, S
  float coupling = 0.0f;        // dB
  cplx normalized{0.0f, 0.0f};  // Y21 / Y11
};

// The row at the centre distance d (cm) along the line.
PatchRow patch_row(const PatchModel& m, const PatchLine& s, float d);

// The row of a polarization s.p /= 0 whose modes have the mutual
// admittances M (PatchModel::modes) at that separation: what patch_row
// gives there, the modes already formed.
PatchRow polarized_row(const PatchLine& s, const patch::ModeMutuals& M);

// How far (dB) the coupling of a row with a result lies from the converged
// value of the model at the same distance: what the sampled rule with
// s.Nint points misses there.
float patch_sampling_error_db(const PatchModel& m, const PatchLine& s, float d,
                              const PatchRow& row);

// The rows of the n distances d[0 .. n-1] (cm), as vee_rows.
void patch_rows(const PatchModel& m, const PatchLine& s, const float* d, int n, PatchRow* out,
                core::Scheduler& threads, const std::function<void(int)>& done = {});

}  // namespace mc::engine
