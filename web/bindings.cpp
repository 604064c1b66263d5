// The JavaScript face of the WebAssembly build (embind): plain objects in,
// plain objects out, so that the worker can hand them on to the page as
// they are.
//
//   Module.problems(element, answers)  -> {field: message}, {} when usable
//   Module.lineProblems(element, line) -> the same for a radial line
//   Module.count(line)                 -> separations of the line
//   new Module.Pair(element, answers)  -> an element set up once
//     .setupProblems()                 -> {field: message}: why nothing can
//                                         be computed, {} when all is well
//     .selfTerms()                     -> {self1: [re, im], self2: [re, im]}
//     .rows(line, first, n)            -> columns of those separations
//     .csvHeader()                     -> the program's CSV header line
//     .csvRows(line, columns)          -> its lines of rows() of the line
//     .delete()                        -> frees it
//
// element: "vee", "rect", "square" or "disc". Answers and lines carry the
// fields of VeeInput, PatchInput and Line (web/pairs.h) in camel case.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "web/pairs.h"

namespace {

using emscripten::val;

float number(const val& o, const char* key) { return o[key].as<float>(); }
int whole(const val& o, const char* key) { return o[key].as<int>(); }

web::Element element_of(const std::string& name) {
  if (name == "vee") return web::Element::VEE;
  if (name == "square") return web::Element::SQUARE;
  if (name == "disc") return web::Element::DISC;
  return web::Element::RECT;
}

web::VeeInput vee_input(const val& o) {
  web::VeeInput in;
  in.length = number(o, "length");
  in.units = whole(o, "units");
  in.diameter = number(o, "diameter");
  in.tilt = number(o, "tilt");
  in.frequency = number(o, "frequency");
  in.self_points = whole(o, "selfPoints");
  in.mutual_points = whole(o, "mutualPoints");
  in.ground = o["ground"].as<bool>();
  in.height1 = number(o, "height1");
  in.height2 = number(o, "height2");
  return in;
}

web::PatchInput patch_input(const val& o) {
  web::PatchInput in;
  in.units = whole(o, "units");
  in.size[0] = number(o, "size1");
  in.size[1] = o["size2"].isUndefined() ? 0.0f : number(o, "size2");
  in.frequency = number(o, "frequency");
  return in;
}

web::Line line_of(const val& o) {
  web::Line line;
  line.angle = number(o, "angle");
  if (!o["polarization"].isUndefined()) line.polarization = number(o, "polarization");
  if (!o["points"].isUndefined()) line.points = whole(o, "points");
  line.start = number(o, "start");
  line.stop = number(o, "stop");
  line.step = number(o, "step");
  line.mode = whole(o, "mode");
  if (!o["sweep"].isUndefined()) line.sweep = whole(o, "sweep");
  return line;
}

val problems_value(const web::Problems& problems) {
  val out = val::object();
  for (const auto& [field, message] : problems) out.set(field, message);
  return out;
}

val pair_value(mc::complex z) {
  val out = val::array();
  out.set(0, z.real());
  out.set(1, z.imag());
  return out;
}

val problems(const std::string& element, const val& answers) {
  const web::Element e = element_of(element);
  return problems_value(e == web::Element::VEE ? web::vee_problems(vee_input(answers))
                                               : web::patch_problems(e, patch_input(answers)));
}

val line_problems(const std::string& element, const val& line) {
  return problems_value(web::line_problems(element_of(element), line_of(line)));
}

int count(const val& line) { return web::separation_count(line_of(line)); }

class Pair {
 public:
  Pair(const std::string& element, const val& answers) {
    const web::Element e = element_of(element);
    pair_ = e == web::Element::VEE ? web::vee_pair(vee_input(answers))
                                   : web::patch_pair(e, patch_input(answers));
  }

  val setup_problems() const { return problems_value(pair_->setup_problems()); }

  val self_terms() const {
    val out = val::object();
    out.set("self1", pair_value(pair_->self1()));
    out.set("self2", pair_value(pair_->self2()));
    return out;
  }

  // One array per column; a row without result has NaN values and its
  // note.
  val rows(const val& line, int first, int n) const {
    const std::vector<web::Row> rows = pair_->rows(line_of(line), first, n);
    const char* names[] = {"separation", "distance", "coupling", "mutualRe", "mutualIm",
                           "normRe",     "normIm",   "inputRe",  "inputIm"};
    constexpr int COLUMNS = sizeof names / sizeof names[0];
    std::vector<val> columns;
    for (int c = 0; c < COLUMNS; ++c) columns.push_back(val::array());
    val notes = val::array(), codes = val::array();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const web::Row& r = rows[i];
      const bool result = r.note == mc::Note::NONE;
      const float none = NAN;
      const float values[COLUMNS] = {r.separation,
                                     r.distance_m,
                                     result ? r.coupling : none,
                                     result ? r.mutual.real() : none,
                                     result ? r.mutual.imag() : none,
                                     result ? r.normalized.real() : none,
                                     result ? r.normalized.imag() : none,
                                     result ? r.input.real() : none,
                                     result ? r.input.imag() : none};
      for (int c = 0; c < COLUMNS; ++c) columns[c].set(i, values[c]);
      notes.set(i, std::string(mc::note_text(r.note)));
      codes.set(i, static_cast<int>(r.note));
    }
    val out = val::object();
    for (int c = 0; c < COLUMNS; ++c) out.set(names[c], columns[c]);
    out.set("note", notes);
    out.set("noteCode", codes);
    return out;
  }

  std::string csv_header() const { return pair_->csv_header(); }

  // The CSV lines of rows that rows() gave for the line.
  std::string csv_rows(const val& line, const val& columns) const {
    const int n = columns["separation"]["length"].as<int>();
    std::vector<web::Row> rows(static_cast<std::size_t>(n));
    auto at = [&columns](const char* name, int i) { return columns[name][i].as<float>(); };
    for (int i = 0; i < n; ++i) {
      web::Row& r = rows[static_cast<std::size_t>(i)];
      r.separation = at("separation", i);
      r.distance_m = at("distance", i);
      r.note = static_cast<mc::Note>(columns["noteCode"][i].as<int>());
      if (r.note != mc::Note::NONE) continue;
      r.coupling = at("coupling", i);
      r.normalized = {at("normRe", i), at("normIm", i)};
      r.input = {at("inputRe", i), at("inputIm", i)};
    }
    return pair_->csv_rows(line_of(line), rows);
  }

 private:
  std::unique_ptr<web::Pair> pair_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(explorer) {
  emscripten::function("problems", &problems);
  emscripten::function("lineProblems", &line_problems);
  emscripten::function("count", &count);
  emscripten::class_<Pair>("Pair")
      .constructor<std::string, val>()
      .function("setupProblems", &Pair::setup_problems)
      .function("selfTerms", &Pair::self_terms)
      .function("rows", &Pair::rows)
      .function("csvHeader", &Pair::csv_header)
      .function("csvRows", &Pair::csv_rows);
}
