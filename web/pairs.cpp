/*
 * Checks the answers for a pair of elements, sets the pair up once, and computes and prints the
 * coupling along a radial line. The problem functions come first: the pair constructors index the
 * units tables with the units code less one, so a code outside 1 to 4 must have been refused
 * before vee_pair() or patch_pair() is called. Each constructor works out the self terms and keeps
 * them; rows() then completes a copy of the stored state with the entered line, so a run can be
 * asked for in pieces. csv_rows() formats such rows without computing them again and needs the
 * line they were made with.
 */
#include "web/pairs.h"

#include <charconv>
#include <cmath>

#include "api/engine.h"
#include "core/checks.h"
#include "core/constants.h"
#include "dialog/checks.h"

namespace web {

namespace {

using mc::complex;

struct Unit {
  float factor;      // to the model's unit: metres (dipoles), centimetres (patches)
  const char* name;  // as the CSV files name it
};

// The units tables of the dialogues.
constexpr Unit VEE_UNITS[4] = {{0.0254f, "in"}, {0.3048f, "ft"}, {0.01f, "cm"}, {1.0f, "m"}};
// The order is not that of the dipoles: code 3 is cm there and mm here, so a units code means
// nothing without its element.
constexpr Unit PATCH_UNITS[4] = {{2.54f, "in"}, {1.0f, "cm"}, {0.1f, "mm"}, {100.0f, "m"}};

// Records the problem of the answer `what` at `field`; true when there is
// one.
bool note_problem(Problems& out, const std::string& field, const std::string& what,
                  const std::string& problem) {
  // An empty text is how the checks say that an answer is usable.
  if (problem.empty()) return false;
  out.emplace(field, "Invalid " + what + ": " + problem);
  return true;
}

// The checks every radial line has: its separations and their mode.
void separation_problems(const Line& line, Problems& out) {
  int N = 0;
  std::string problem;
  // A zero step is caught here, so it never reaches the count.
  if (line.step == 0.0f) {
    problem = "the step must not be 0 (a step of 0 ends the program)";
  } else {
    problem = dialog::separation_count(line.start, line.stop, line.step, N);
    // A line can pass the dialogue's check and still hold no separation; that is a problem of its
    // own here.
    if (problem.empty() && N <= 0) problem = "start, stop and step give no separation";
  }
  note_problem(out, "separations", "center separations", problem);
  if (line.mode != 1 && line.mode != 2) {
    note_problem(out, "mode", "separation mode",
                 "it must be 1 or 2 (got " + std::to_string(line.mode) + ")");
  }
}

// The CSV row of one separation: the cells of its line, the separation as
// entered, its unit and the distance, then `count` values (none for a row
// without result), the note, and what every row of the run has (the
// frequency and the self terms).
std::string csv_row(const std::vector<std::string>& lead, const Line& line, const Row& row,
                    const std::vector<float>& values, std::size_t count, const Unit& unit,
                    const std::vector<float>& run) {
  std::string r;
  for (const std::string& cell : lead) r += cell + ",";
  // In mode 2 the separation was entered in wavelengths and the units answer does not apply to it;
  // the distance after it is in metres in both modes.
  r += csv_number(row.separation) + "," + (line.mode == 2 ? "wavelengths" : unit.name) + "," +
       csv_number(row.distance_m) + ",";
  // The cells are counted by `count`, not by the values: a dipole row without result gets five
  // empty cells, which keeps its note and the run's values under their headings.
  for (std::size_t k = 0; k < count; ++k) {
    r += (k < values.size() ? csv_number(values[k]) : "") + ",";
  }
  r += mc::note_text(row.note);
  // Each value brings the comma before it, so the note is written without one after it.
  for (const float v : run) r += "," + csv_number(v);
  return r + "\n";
}

// ---------------------------------------------------------------------------
// Vee dipoles.

class VeePair : public Pair {
 public:
  explicit VeePair(const VeeInput& in) : unit_(VEE_UNITS[in.units - 1]) {
    const float factor = unit_.factor;
    f_ = in.frequency;
    line_.factor = factor;
    line_.lambda = core::C_M / f_;
    line_.L = in.length * factor;
    // The answer is a diameter and the model takes half of it: 2 mm entered as 0.2 cm becomes
    // 0.001 m.
    line_.a = in.diameter * factor * 0.5f;
    mc::engine::vee_arms(in.tilt * core::DEG_TO_RAD, line_.uA, line_.uB);
    line_.NM = in.mutual_points;
    line_.ground = in.ground ? 1 : 0;
    // Without ground the height answers are ignored and these fields stay as RadialLine starts
    // them.
    if (in.ground) {
      line_.height = in.height1 * factor;
      line_.C2 = {0.0f, 0.0f, in.height2 * factor};
    }
    // This reads line_, so the geometry above must be complete by now.
    mc::engine::vee_self_impedances(line_, f_, in.self_points, line_.ground, line_.height, Z11_,
                                    Z22_, nullptr);
    // The self integrals decide whether there is a coupling to compute.
    std::string problem = mc::engine::vee_self_problem(1, Z11_);
    // The second term is looked at only when the first is usable, so at most one message is kept.
    if (problem.empty()) problem = mc::engine::vee_self_problem(2, Z22_);
    if (problem.empty()) {
      table_ = mc::engine::vee_source_table(line_, f_, line_.ground);
    } else {
      // Either term's failure is filed under selfPoints, and the current table stays unbuilt;
      // callers must find setup_problems() empty before asking for rows.
      problems_.emplace("selfPoints", problem);
    }
  }

  const char* program() const override { return "mcvee"; }
  Problems setup_problems() const override { return problems_; }
  complex self1() const override { return Z11_; }
  complex self2() const override { return Z22_; }

  std::vector<Row> rows(const Line& entered, int first, int n) const override {
    // Working on a copy leaves line_ as the constructor made it, so calls for different lines do
    // not affect each other.
    mcvee::RadialLine line = line_;
    line.phi = entered.angle;
    line.start = entered.start;
    line.step = entered.step;
    line.mode = entered.mode;
    const mcvee::CurrentTable T = table_.view();
    std::vector<Row> out(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      Row& row = out[static_cast<std::size_t>(k)];
      // `first` counts from 0 and the number passed on from 1: with first = 10, the first row asks
      // for separation 11.
      row.separation = mcvee::separation(line, first + k + 1);
      row.distance_m = mcvee::distance_m(line, row.separation);
      const mc::engine::VeeRow r = mc::engine::vee_row(line, T, Z11_, Z22_, row.distance_m);
      row.note = r.note;
      // A row without result keeps its separation, distance and note; its other values stay as Row
      // starts them.
      if (r.note == mc::Note::NONE) {
        row.coupling = r.coupling;
        row.mutual = r.z21;
        row.normalized = r.z21_r11;
        row.input = r.zin;
      }
    }
    return out;
  }

  std::string csv_header() const override {
    // The columns must follow csv_row(): four leading cells, three for the separation, five
    // values, the note, then the five values of the run.
    return "program,sweep,angle_deg,points,separation,separation_unit,separation_m,coupling_db,"
           "re_z21_r11,im_z21_r11,re_zin_ohm,im_zin_ohm,note,frequency_ghz,re_z11_ohm,im_z11_ohm,"
           "re_z22_ohm,im_z22_ohm\n";
  }

  std::string csv_rows(const Line& line, const std::vector<Row>& rows) const override {
    const std::vector<std::string> lead = {"mcvee", std::to_string(line.sweep),
                                           csv_number(line.angle), std::to_string(line_.NM)};
    std::string out;
    for (const Row& r : rows) {
      std::vector<float> values;
      // The mutual impedance itself is not printed, only its normalized form, so rows handed back
      // for printing need not carry it.
      if (r.note == mc::Note::NONE) {
        values = {r.coupling, r.normalized.real(), r.normalized.imag(), r.input.real(),
                  r.input.imag()};
      }
      out += csv_row(lead, line, r, values, 5, unit_,
                     {f_, Z11_.real(), Z11_.imag(), Z22_.real(), Z22_.imag()});
    }
    return out;
  }

 private:
  Unit unit_;
  float f_ = 0.0f;
  // The geometry in metres; the angle, start, step and mode of a line are set only in the copy
  // made by rows().
  mcvee::RadialLine line_;
  complex Z11_, Z22_;
  Problems problems_;
  // Filled only when problems_ is empty.
  mcvee::DipoleTable table_;
};

// ---------------------------------------------------------------------------
// Patches.

const mc::engine::PatchModel& model_of(Element kind) {
  // VEE shares the rectangle's answer merely to complete the switch; callers keep dipoles away.
  // program_of() must pair the kinds in the same way.
  switch (kind) {
    case Element::SQUARE:
      return mc::engine::square_model();
    case Element::DISC:
      return mc::engine::disc_model();
    case Element::RECT:
    case Element::VEE:
      break;
  }
  return mc::engine::rect_model();
}

const char* program_of(Element kind) {
  switch (kind) {
    case Element::SQUARE:
      return "mcsqr";
    case Element::DISC:
      return "mccirc";
    case Element::RECT:
    case Element::VEE:
      break;
  }
  return "mcrect";
}

class PatchPair : public Pair {
 public:
  PatchPair(Element kind, const PatchInput& in)
      : kind_(kind), model_(model_of(kind)), unit_(PATCH_UNITS[in.units - 1]) {
    // Only the sizes the model has are read, so a second size given for a one-size patch has no
    // effect.
    for (int n = 0; n < model_.size_count; ++n) s_.cm[n] = in.size[n] * unit_.factor;
    s_.f = in.frequency;
    lambda_cm_ = core::C_CM / s_.f;
    // The self term depends on the sizes in centimetres and the frequency, which must both be set
    // before it.
    s_.G = model_.self_term(s_.cm, s_.f);
    // The program refuses such a size at its frequency question.
    const std::string problem = mc::engine::conductance_problem(model_, s_.cm, s_.f, s_.G);
    if (!problem.empty()) problems_.emplace("frequency", problem);
  }

  const char* program() const override { return program_of(kind_); }
  Problems setup_problems() const override { return problems_; }
  complex self1() const override { return {s_.G, 0.0f}; }
  // One self term serves the pair; the second is a plain zero, not a computed value.
  complex self2() const override { return {0.0f, 0.0f}; }

  std::vector<Row> rows(const Line& entered, int first, int n) const override {
    mc::engine::PatchLine s = s_;
    s.phi = entered.angle;
    s.p = entered.polarization;
    s.Nint = entered.points;
    std::vector<Row> out(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      Row& row = out[static_cast<std::size_t>(k)];
      // Taken from the index rather than by adding steps up, so a piece gives the same separations
      // as the whole run: start 0.5, step 0.25, first 4 and k 1 give 5 x 0.25 + 0.5 = 1.75.
      row.separation = static_cast<float>(first + k) * entered.step + entered.start;
      const float d_cm =
          entered.mode == 2 ? row.separation * lambda_cm_ : row.separation * unit_.factor;
      // The patch model works in centimetres while Row holds metres: 30 mm is 3 cm for patch_row()
      // and 0.03 m in the row.
      row.distance_m = d_cm * 0.01f;
      const mc::engine::PatchRow r = mc::engine::patch_row(model_, s, d_cm);
      row.note = r.note;
      // Patches have no input impedance here, so row.input is left alone even when there is a
      // result.
      if (r.note == mc::Note::NONE) {
        row.coupling = r.coupling;
        row.mutual = r.y21;
        row.normalized = r.normalized;
      }
    }
    return out;
  }

  std::string csv_rows(const Line& line, const std::vector<Row>& rows) const override {
    const std::vector<std::string> lead = {program(), std::to_string(line.sweep),
                                           csv_number(line.angle), csv_number(line.polarization),
                                           std::to_string(line.points)};
    std::string out;
    for (const Row& r : rows) {
      std::vector<float> values;
      if (r.note == mc::Note::NONE) {
        values = {r.coupling, r.normalized.real(), r.normalized.imag()};
      }
      // Three values, matching the three result columns of the patch header; the run adds the
      // frequency and the self term.
      out += csv_row(lead, line, r, values, 3, unit_, {s_.f, s_.G});
    }
    return out;
  }

  std::string csv_header() const override {
    return "program,sweep,angle_deg,polarization,points,separation,separation_unit,separation_m,"
           "coupling_db,re_y21_y11,im_y21_y11,note,frequency_ghz,g_s\n";
  }

 private:
  Element kind_;
  const mc::engine::PatchModel& model_;
  Unit unit_;
  // Sizes in centimetres, frequency and self term; the line's angle, polarization and points go
  // only into the copy made by rows().
  mc::engine::PatchLine s_;
  float lambda_cm_ = 0.0f;
  Problems problems_;
};

}  // namespace

int separation_count(const Line& line) {
  Problems p;
  separation_problems(line, p);
  int N = 0;
  // Counted again because separation_problems() keeps its own count to itself. A line with a bad
  // separation gives 0, but a bad mode alone does not change the count.
  if (p.count("separations") == 0) dialog::separation_count(line.start, line.stop, line.step, N);
  return N;
}

Problems vee_problems(const VeeInput& in) {
  Problems out;
  bool bad_size = note_problem(out, "length", "resonant length", core::positive(in.length));
  const bool bad_units = note_problem(out, "units", "units code", dialog::units_code(in.units));
  // The |= always evaluates its right side, so a bad diameter is reported even when the length is
  // bad too.
  bad_size |= note_problem(out, "diameter", "element diameter", core::positive(in.diameter));
  const bool bad_tilt =
      note_problem(out, "tilt", "element tilt", mc::engine::tilt_problem(in.tilt));
  // The frequency is checked against the length in metres, once there is
  // one.
  const float factor = bad_units ? 1.0f : VEE_UNITS[in.units - 1].factor;
  // With a bad units code the factor is a stopgap of 1 that avoids indexing the table; the checks
  // that use L or the factor are then skipped. A length of 6 in gives 0.1524 m.
  const float L = in.length * factor;
  // When the length in metres is not to be had, the frequency is still checked by itself.
  note_problem(out, "frequency", "frequency",
               bad_size || bad_units ? core::positive(in.frequency)
                                     : mc::engine::vee_frequency_problem(L, in.frequency));
  note_problem(out, "selfPoints", "number of points",
               mc::engine::vee_points_problem(in.self_points));
  const bool bad_points = note_problem(out, "mutualPoints", "number of points",
                                       mc::engine::vee_points_problem(in.mutual_points));
  // The ground check depends on the number of mutual points, so it waits until that answer is
  // usable.
  if (in.ground && !bad_points) {
    note_problem(out, "ground", "ground answer", mc::engine::vee_ground_problem(in.mutual_points));
  }
  // The heights are judged with the length and the tilted arms; after a bad answer among those, a
  // message here could blame the wrong field.
  if (in.ground && !bad_size && !bad_units && !bad_tilt) {
    mc::engine::RVec uA, uB;
    mc::engine::vee_arms(in.tilt * core::DEG_TO_RAD, uA, uB);
    note_problem(
        out, "heights", "heights",
        mc::engine::vee_heights_problem(in.height1 * factor, in.height2 * factor, L, uA, uB));
  }
  return out;
}

Problems patch_problems(Element kind, const PatchInput& in) {
  const mc::engine::PatchModel& m = model_of(kind);
  Problems out;
  const bool bad_units = note_problem(out, "units", "units code", dialog::units_code(in.units));
  bool bad_size = false;
  mc::engine::Sizes cm{0.0f, 0.0f};
  for (int n = 0; n < m.size_count; ++n) {
    bad_size |= note_problem(out, "size" + std::to_string(n + 1), m.size_names[n],
                             core::positive(in.size[n]));
    // The sizes stay 0 under a bad units code, and the self check below is then not made.
    if (!bad_units) cm[n] = in.size[n] * PATCH_UNITS[in.units - 1].factor;
  }
  std::string problem = core::positive(in.frequency);
  // A model may come without a self check, hence the test of m.check_self before the call.
  if (problem.empty() && !bad_units && !bad_size && m.check_self) {
    problem = m.check_self(cm, in.frequency);
  }
  note_problem(out, "frequency", "frequency", problem);
  return out;
}

Problems line_problems(Element e, const Line& line) {
  Problems out;
  if (e == Element::VEE) {
    // A negative angle is mcvee's stop.
    if (line.angle < 0.0f) {
      note_problem(out, "angle", "angle of the radial line",
                   "it must not be negative (a negative angle ends the program)");
    }
  } else {
    // Only patches have their points checked with the line; a dipole's are among the element's
    // answers, checked by vee_problems().
    note_problem(out, "points", "points in integrals",
                 mc::engine::patch_points_problem(line.points));
  }
  separation_problems(line, out);
  return out;
}

// A pair is returned even when its self terms cannot be used; its setup_problems() tells.
std::unique_ptr<Pair> vee_pair(const VeeInput& in) { return std::make_unique<VeePair>(in); }

std::unique_ptr<Pair> patch_pair(Element kind, const PatchInput& in) {
  return std::make_unique<PatchPair>(kind, in);
}

std::string csv_number(float v) {
  char buf[64];
  // Passing the float itself, not a double, gives the shortest text that reads back as that float:
  // 0.1f prints as 0.1.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero, so the string is built from the end it returns; a failure
  // gives an empty cell.
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace web
