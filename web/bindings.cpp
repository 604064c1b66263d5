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
//   Module.gridProblems(grid)          -> {field: message} of a grid
//   Module.scanProblems(scan)          -> the same of a scan
//   new Module.Array(element, answers, line, grid)
//                                      -> a grid of the element (web/arrays.h)
//     .problems()                      -> {field: message}, {} when it exists
//     .pieces()                        -> the pieces of work of its matrix
//     .computeMatrix(progress)         -> true when formed; progress() is
//                                         called after each piece
//     .layout()                        -> {x, y}: the positions (m), picks:
//                                         the centre, edge and corner element
//     .scan(scan)                      -> {problems} or {theta, abs, ...}:
//                                         abs Gamma of every element, by
//                                         direction (entry d N + m)
//     .touchstone(z0)                  -> the Touchstone text of S at z0 ohm
//     .describe()                      -> the element and grid in the units of
//                                         mcarray's file
//
// element: "vee", "rect", "square" or "disc". Answers and lines carry the
// fields of VeeInput, PatchInput and Line (web/pairs.h) in camel case. An
// array's answers are those with the lengths in metres; a grid {nx, ny,
// dx, dy, wavelengths} and a scan {phi, drive, z0} carry the fields of
// GridInput and ScanInput (web/arrays.h), with drive "generators" or
// "imposed" and z0 "conjugate" or a resistance in ohm.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "web/arrays.h"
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

// ---------------------------------------------------------------------------
// Arrays.

double real(const val& o, const char* key) { return o[key].as<double>(); }

web::ArrayElementInput array_input(const std::string& element, const val& o, const val& line) {
  web::ArrayElementInput in;
  in.kind = element_of(element);
  in.frequency = real(o, "frequency");
  if (in.kind == web::Element::VEE) {
    in.length_m = real(o, "length");
    in.diameter_m = real(o, "diameter");
    in.tilt_deg = real(o, "tilt");
    in.self_points = whole(o, "selfPoints");
    in.mutual_points = whole(o, "mutualPoints");
    in.ground = o["ground"].as<bool>();
    in.height_m = real(o, "height1");
    return in;
  }
  in.size_m[0] = real(o, "size1");
  in.size_m[1] = o["size2"].isUndefined() ? 0.0 : real(o, "size2");
  in.points = whole(line, "points");
  in.polarization = real(line, "polarization");
  return in;
}

web::GridInput grid_input(const val& o) {
  return {whole(o, "nx"), whole(o, "ny"), real(o, "dx"), real(o, "dy"),
          o["wavelengths"].as<bool>()};
}

web::ScanInput scan_input(const val& o) {
  web::ScanInput s;
  s.phi_deg = real(o, "phi");
  s.generators = o["drive"].as<std::string>() != "imposed";
  s.conjugate = o["z0"].isString();
  if (!s.conjugate) s.z0_ohm = o["z0"].as<double>();
  return s;
}

val grid_problems(const val& grid) { return problems_value(web::grid_problems(grid_input(grid))); }
val scan_problems(const val& scan) { return problems_value(web::scan_problems(scan_input(scan))); }

// A copy of the doubles as a Float64Array.
val doubles(const std::vector<double>& v) {
  return val::global("Float64Array")
      .new_(emscripten::typed_memory_view(v.size(), v.data()))
      .call<val>("slice");
}

// The element of mcarray's [element] table, and its grid.
val describe_element(const mc::Element& element) {
  val e = val::object();
  e.set("type", std::string(mc::element_kind(element)));
  std::visit(
      [&e](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, mc::VeeElement>) {
          e.set("length_m", v.length_m);
          e.set("diameter_m", v.diameter_m);
          e.set("tilt_deg", v.tilt_deg);
          e.set("frequency_ghz", v.frequencies_ghz.front());
          e.set("self_points", v.self_points);
          e.set("mutual_points", v.mutual_points);
          e.set("ground", v.ground);
        } else {
          if constexpr (std::is_same_v<T, mc::RectElement>) {
            e.set("length_m", v.length_m);
            e.set("width_m", v.width_m);
          } else if constexpr (std::is_same_v<T, mc::SquareElement>) {
            e.set("length_m", v.length_m);
          } else {
            e.set("radius_m", v.radius_m);
          }
          e.set("frequency_ghz", v.frequency_ghz);
          e.set("points", v.points);
          e.set("polarization", v.polarization);
        }
      },
      element);
  return e;
}

class Array {
 public:
  Array(const std::string& element, const val& answers, const val& line, const val& grid)
      : in_(array_input(element, answers, line)),
        grid_(grid_input(grid)),
        model_(std::make_unique<web::ArrayModel>(in_, grid_)) {}

  val problems() const { return problems_value(model_->problems()); }
  int pieces() const { return model_->pieces(); }
  bool compute_matrix(const val& progress) {
    return model_->compute_matrix([&progress] { progress(); });
  }

  val layout() const {
    std::vector<double> x, y;
    for (const mc::Position& p : model_->array().positions()) {
      x.push_back(p.x_m);
      y.push_back(p.y_m);
    }
    val out = val::object();
    out.set("x", doubles(x));
    out.set("y", doubles(y));
    val picks = val::array();
    for (int m : model_->picks()) picks.call<void>("push", m);
    out.set("picks", picks);
    return out;
  }

  val scan(const val& request) const {
    web::Problems problems;
    const mc::ScanResult r = model_->scan(scan_input(request), problems);
    val out = val::object();
    out.set("problems", problems_value(problems));
    if (!problems.empty() || r.directions == 0) return out;
    std::vector<double> theta, abs(r.gamma.size());
    for (const mc::Direction& d : r.direction) theta.push_back(d.theta_deg);
    for (std::size_t i = 0; i < abs.size(); ++i) abs[i] = std::abs(r.gamma[i]);
    out.set("theta", doubles(theta));
    out.set("abs", doubles(abs));
    out.set("efficiency", doubles(r.efficiency));
    out.set("elements", r.elements);
    return out;
  }

  std::string touchstone(double z0_ohm) const { return model_->touchstone(z0_ohm); }

  val describe() const {
    const mc::Grid g = web::array_grid(in_, grid_);
    val grid = val::object();
    grid.set("nx", g.nx);
    grid.set("ny", g.ny);
    grid.set("dx_m", g.dx_m);
    grid.set("dy_m", g.dy_m);
    grid.set("height_m", g.height_m);
    val out = val::object();
    out.set("element", describe_element(web::array_element(in_)));
    out.set("layout", grid);
    return out;
  }

 private:
  web::ArrayElementInput in_;
  web::GridInput grid_;
  std::unique_ptr<web::ArrayModel> model_;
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
  emscripten::function("gridProblems", &grid_problems);
  emscripten::function("scanProblems", &scan_problems);
  emscripten::class_<Array>("Array")
      .constructor<std::string, val, val, val>()
      .function("problems", &Array::problems)
      .function("pieces", &Array::pieces)
      .function("computeMatrix", &Array::compute_matrix)
      .function("layout", &Array::layout)
      .function("scan", &Array::scan)
      .function("touchstone", &Array::touchstone)
      .function("describe", &Array::describe);
}
