/*
 * Takes element data in metres, GHz and degrees, rounds it to the single-precision units of the
 * engine, refuses unusable values and returns each sweep as parallel columns with one entry per
 * separation. A Vee pair is set up once in the constructor; its self impedances and source table
 * then serve any number of sweeps. The patch calls pick a model and share one route: sizes and
 * frequency, then the self-conductance G, then the rows. Rows are computed by position on a
 * scheduler local to the call and unpacked after the run, so results keep the order of the
 * separations.
 */
#include "api/coupling.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "api/engine.h"
#include "api/values.h"
#include "core/checks.h"
#include "core/constants.h"

namespace mc {

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
const complex NaN_COMPLEX(NaN, NaN);

using values::check_threads;
using values::refuse;
using values::to_float;

// A scheduler of `threads` threads that asks `cancel`, if there is one,
// between the items of its jobs.
void ask_between_items(core::Scheduler& scheduler, const Cancel& cancel) {
  // An empty `cancel` installs no hook, because calling an empty std::function would throw
  // std::bad_function_call.
  if (!cancel) return;
  scheduler.set_cancel([&cancel] {
    // The stop is signalled by this exception, not by the return value, which stays false.
    // `cancel` is captured by reference, so it must outlive the scheduler; the callers hold it as
    // a parameter and the scheduler as a local.
    if (cancel()) throw Cancelled();
    return false;
  });
}

// The single-precision value in the model's unit of a length in metres.
float to_metres(double m) { return to_float(m); }
// The product is formed in double and rounded once. Rounding the metres to float first and scaling
// afterwards would round twice and could end on a neighbouring float.
float to_cm(double m) { return to_float(m * 100.0); }

}  // namespace

// ---------------------------------------------------------------------------
// Vee dipoles.

struct VeeCoupling::State {
  // Holds what stays fixed for the pair. The angle phi is not set here; sweep() puts it into its
  // own copy.
  mcvee::RadialLine line;
  float f = 0.0f;
  complex Z11, Z22;
  // Depends on the frequency and on dipole 2, not on the angle or the separation, so one table
  // serves all sweeps.
  mcvee::DipoleTable table;
};

// Checks run before the costly integrals and in dependency order: the frequency check needs the
// length, the height check needs the arm directions. Any refusal throws, so no half-built object
// is left.
VeeCoupling::VeeCoupling(const VeePair& pair, int threads, const Cancel& cancel) {
  check_threads(threads);
  auto state = std::make_shared<State>();
  const float L = to_metres(pair.length_m);
  refuse("resonant length", core::positive(L));
  const float diameter = to_metres(pair.diameter_m);
  refuse("element diameter", core::positive(diameter));
  const float tilt = to_float(pair.tilt_deg);
  refuse("element tilt", engine::tilt_problem(tilt));
  const float f = to_float(pair.frequency_ghz);
  refuse("frequency", engine::vee_frequency_problem(L, f));
  refuse("number of points", engine::vee_points_problem(pair.self_points));
  refuse("number of points", engine::vee_points_problem(pair.mutual_points));
  const int ground = pair.ground ? 1 : 0;
  // Over ground the image doubles the table, so a count that passed the check above can still be
  // refused here.
  if (ground == 1) refuse("ground answer", engine::vee_ground_problem(pair.mutual_points));

  mcvee::RadialLine& line = state->line;
  line.mode = 1;
  line.factor = 1.0f;
  line.lambda = core::C_M / f;
  line.L = L;
  line.a = diameter * 0.5f;
  engine::vee_arms(tilt * core::DEG_TO_RAD, line.uA, line.uB);
  line.NM = pair.mutual_points;
  line.ground = ground;
  if (ground == 1) {
    // The heights are read over ground only; in free space the values in `pair` are ignored and
    // the line keeps its own defaults.
    const float h1 = to_metres(pair.height1_m), h2 = to_metres(pair.height2_m);
    refuse("heights", engine::vee_heights_problem(h1, h2, L, line.uA, line.uB));
    line.height = h1;
    line.C2 = {0.0f, 0.0f, h2};
  }
  state->f = f;

  core::Scheduler scheduler(threads);
  ask_between_items(scheduler, cancel);
  engine::vee_self_impedances(line, f, pair.self_points, ground, line.height, state->Z11,
                              state->Z22, &scheduler);
  // The sweep divides by the real part of Z11 and terminates in both conjugates, so an unusable
  // self impedance must stop the set-up here. The text already names the dipole and is thrown as
  // it stands.
  for (int dipole = 1; dipole <= 2; ++dipole) {
    const std::string problem =
        engine::vee_self_problem(dipole, dipole == 1 ? state->Z11 : state->Z22);
    if (!problem.empty()) throw std::invalid_argument(problem);
  }
  state->table = engine::vee_source_table(line, f, ground);
  // Published last, as a pointer to const: copies of the object share one state that no sweep can
  // alter.
  state_ = std::move(state);
}

complex VeeCoupling::z11() const { return state_->Z11; }
complex VeeCoupling::z22() const { return state_->Z22; }

VeeSweep VeeCoupling::sweep(double angle_deg, std::span<const double> separations_m, int threads,
                            const Cancel& cancel) const {
  check_threads(threads);
  // A private copy, so that sweeps at different angles can run at once on the same object.
  mcvee::RadialLine line = state_->line;
  line.phi = to_float(angle_deg);
  const std::size_t n = separations_m.size();
  std::vector<float> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = to_metres(separations_m[i]);
  std::vector<engine::VeeRow> rows(n);
  core::Scheduler scheduler(threads);
  ask_between_items(scheduler, cancel);
  engine::vee_rows(line, state_->table.view(), state_->Z11, state_->Z22, d.data(),
                   static_cast<int>(n), rows.data(), scheduler);

  VeeSweep out;
  out.z11 = state_->Z11;
  out.z22 = state_->Z22;
  out.separations_m.assign(separations_m.begin(), separations_m.end());
  out.coupling_db.resize(n);
  out.z21.resize(n);
  out.z21_r11.resize(n);
  out.zin.resize(n);
  out.notes.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const engine::VeeRow& r = rows[i];
    out.notes[i] = r.note;
    // A row with a note may still hold its initial zeros, and 0 dB would read as a real coupling.
    // NaN replaces them.
    const bool result = r.note == Note::NONE;
    out.coupling_db[i] = result ? r.coupling : NaN;
    out.z21[i] = result ? r.z21 : NaN_COMPLEX;
    out.z21_r11[i] = result ? r.z21_r11 : NaN_COMPLEX;
    out.zin[i] = result ? r.zin : NaN_COMPLEX;
  }
  return out;
}

// Repeats the whole set-up on each call; for several angles of one pair, keep a VeeCoupling and
// call its sweep().
VeeSweep vee(const VeePair& pair, double angle_deg, std::span<const double> separations_m,
             int threads, const Cancel& cancel) {
  return VeeCoupling(pair, threads, cancel).sweep(angle_deg, separations_m, threads, cancel);
}

// ---------------------------------------------------------------------------
// Patches.

namespace {

// The sizes of a patch in centimetres, each checked as the dialogue checks
// its answer, and the frequency with the model's check of its self term.
engine::Sizes patch_sizes(const engine::PatchModel& m, const double* sizes_m, double frequency_ghz,
                          float& f) {
  engine::Sizes cm{0.0f, 0.0f};
  for (int i = 0; i < m.size_count; ++i) {
    // The size is checked as rounded in metres, but the stored value is converted afresh from the
    // double. With one size, cm[1] stays 0.
    refuse(m.size_names[i].c_str(), core::positive(to_metres(sizes_m[i])));
    cm[i] = to_cm(sizes_m[i]);
  }
  f = to_float(frequency_ghz);
  std::string problem = core::positive(f);
  // The model's own check runs only once f is known to be positive, since the models divide by f.
  if (problem.empty() && m.check_self) problem = m.check_self(cm, f);
  refuse("frequency", problem);
  return cm;
}

float self_conductance(const engine::PatchModel& m, const double* sizes_m, double frequency_ghz,
                       engine::Sizes& cm, float& f) {
  cm = patch_sizes(m, sizes_m, frequency_ghz, f);
  const float G = m.self_term(cm, f);
  const std::string problem = engine::conductance_problem(m, cm, f, G);
  if (!problem.empty()) throw std::invalid_argument(problem);
  return G;
}

PatchSweep patch_sweep(const engine::PatchModel& m, const double* sizes_m, double frequency_ghz,
                       const PatchLine& line, std::span<const double> separations_m, int threads,
                       const Cancel& cancel) {
  check_threads(threads);
  engine::PatchLine s;
  // One call fills three fields: G by its return value, the sizes and the frequency through the
  // references.
  s.G = self_conductance(m, sizes_m, frequency_ghz, s.cm, s.f);
  s.phi = to_float(line.angle_deg);
  s.p = to_float(line.polarization);
  refuse("points in integrals", engine::patch_points_problem(line.points));
  s.Nint = line.points;

  const std::size_t n = separations_m.size();
  std::vector<float> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = to_cm(separations_m[i]);
  std::vector<engine::PatchRow> rows(n);
  core::Scheduler scheduler(threads);
  ask_between_items(scheduler, cancel);
  engine::patch_rows(m, s, d.data(), static_cast<int>(n), rows.data(), scheduler);

  PatchSweep out;
  out.g = s.G;
  out.separations_m.assign(separations_m.begin(), separations_m.end());
  out.coupling_db.resize(n);
  out.y21.resize(n);
  out.y21_y11.resize(n);
  out.notes.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const engine::PatchRow& r = rows[i];
    out.notes[i] = r.note;
    // The note decides for the whole row: a finite Y21 is blanked too when the coupling derived
    // from it is not finite.
    const bool result = r.note == Note::NONE;
    out.coupling_db[i] = result ? r.coupling : NaN;
    out.y21[i] = result ? r.y21 : NaN_COMPLEX;
    out.y21_y11[i] = result ? r.normalized : NaN_COMPLEX;
  }
  return out;
}

}  // namespace

float rect_self_conductance(double length_m, double width_m, double frequency_ghz) {
  // The order must match the size names of rect_model(): length first, then width.
  const double sizes[2] = {length_m, width_m};
  engine::Sizes cm;
  float f;
  return self_conductance(engine::rect_model(), sizes, frequency_ghz, cm, f);
}

float square_self_conductance(double length_m, double frequency_ghz) {
  engine::Sizes cm;
  float f;
  // The model has one size, so the address of the argument serves as an array of one element.
  return self_conductance(engine::square_model(), &length_m, frequency_ghz, cm, f);
}

float disc_self_conductance(double radius_m, double frequency_ghz) {
  engine::Sizes cm;
  float f;
  return self_conductance(engine::disc_model(), &radius_m, frequency_ghz, cm, f);
}

PatchSweep rect(double length_m, double width_m, double frequency_ghz, const PatchLine& line,
                std::span<const double> separations_m, int threads, const Cancel& cancel) {
  const double sizes[2] = {length_m, width_m};
  return patch_sweep(engine::rect_model(), sizes, frequency_ghz, line, separations_m, threads,
                     cancel);
}

PatchSweep square(double length_m, double frequency_ghz, const PatchLine& line,
                  std::span<const double> separations_m, int threads, const Cancel& cancel) {
  return patch_sweep(engine::square_model(), &length_m, frequency_ghz, line, separations_m, threads,
                     cancel);
}

PatchSweep disc(double radius_m, double frequency_ghz, const PatchLine& line,
                std::span<const double> separations_m, int threads, const Cancel& cancel) {
  return patch_sweep(engine::disc_model(), &radius_m, frequency_ghz, line, separations_m, threads,
                     cancel);
}

}  // namespace mc
