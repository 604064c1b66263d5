/*
 * Turns a run's TOML file into a Job and gathers the problems it meets, so that one run can report
 * many mistakes at once. read_job calls read_file, which goes through the tables in a fixed order:
 * the element's type, ground and wavelength decide how the layout is read, and the layout's
 * element count is needed by the scan and by the Touchstone extension. The readers share one list
 * of problems through Ctx, and Job fields may hold rejected values, so a Job is usable only when
 * read_job returns true. The wavelength passed along has three states: positive is a length in
 * metres, 0 means no usable frequency, and -1 means the dipole has several frequencies. At the end
 * the problems are sorted by file and line.
 */
#include "mcarray/job.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "api/engine.h"
#include "cli/csv.h"
#include "core/checks.h"
#include "core/text.h"
#include "io/io.h"
#include "mcarray/scan_job.h"
#include "mcarray/table.h"

namespace mcarray {

namespace {

// Streams of the outputs, for checking their names as they are given.
constexpr int TOUCHSTONE_STREAM = 68;

// The wavelength of a spacing in wavelengths: 0.2997925 / f metres, f in
// GHz, in double precision (the decimal value, not the models' float).
constexpr double WAVELENGTH_GHZ_M = 0.2997925;

// ---------------------------------------------------------------------------
// [element]

const char* const TYPES = "\"vee\", \"rect\", \"square\" or \"disc\"";
const char* const POSITIVE_M = "in metres, greater than 0";

// A length of the element, greater than 0 (0 when it is not given).
double element_length(Table& t, const char* k, const std::string& what) {
  const std::string allowed = what + " " + POSITIVE_M;
  const std::optional<double> v = t.number(k, allowed, true);
  // Written as a negated "greater than" so that NaN fails too; "*v <= 0.0" would be false for NaN
  // and let it pass.
  if (v && !(*v > 0.0)) t.bad(k, number(*v) + " is not greater than 0", allowed);
  // A rejected value is still returned, and only a missing one becomes 0. Callers that depend on a
  // good length compare the problem count, not this value.
  return v.value_or(0.0);
}

// The dipole's frequencies: one, or a list in increasing order, each one
// that the dipole's length allows.
void read_vee_frequencies(Table& t, mc::VeeElement& e) {
  const std::string f_allowed = "a frequency in GHz, greater than 0, or an increasing list";
  const toml::node* f = t.get("frequency_ghz");
  if (!f) {
    t.missing("frequency_ghz", f_allowed);
  } else if (const toml::array* list = f->as_array()) {
    for (const toml::node& x : *list) {
      if (!x.is_number()) {
        // The numbers read before the bad entry stay in the list and still go through the checks
        // below.
        t.bad("frequency_ghz", quoted(x) + " is not a number", f_allowed);
        break;
      }
      // is_number accepts integers as well as floats, so 10 and 10.0 both serve as a frequency.
      e.frequencies_ghz.push_back(*x.value<double>());
    }
    if (list->empty()) t.bad("frequency_ghz", "the list is empty", f_allowed);
  } else if (f->is_number()) {
    e.frequencies_ghz.push_back(*f->value<double>());
  } else {
    t.bad("frequency_ghz", quoted(*f) + " is not a number", f_allowed);
  }
  // The checks follow the list order and stop at the first problem, so that one early mistake does
  // not bring a report for each later entry.
  for (std::size_t i = 0; i < e.frequencies_ghz.size(); ++i) {
    const double fi = e.frequencies_ghz[i];
    std::string p =
        mc::engine::vee_frequency_problem(static_cast<float>(e.length_m), static_cast<float>(fi));
    // The order is tested only for a frequency that passed the engine's check, and equal
    // neighbours fail: in 8, 9, 9 the third entry gives "9 GHz does not follow 9 GHz". The
    // comparison uses the doubles as given, not the floats handed to the engine.
    if (p.empty() && i > 0 && !(fi > e.frequencies_ghz[i - 1]))
      p = number(fi) + " GHz does not follow " + number(e.frequencies_ghz[i - 1]) + " GHz";
    if (!p.empty()) {
      t.bad("frequency_ghz", p, f_allowed);
      break;
    }
  }
}

// The keys of a dipole. The wavelength is set when one good frequency is
// given and no problem was found in the element.
void read_vee(Ctx& c, Table& t, Job& job, bool& ground, double& wavelength) {
  // The problem count on entry; if it is unchanged further down, nothing in this element was found
  // wrong.
  const std::size_t before = c.count();
  mc::VeeElement e;
  e.length_m = element_length(t, "length_m", "the resonant length");
  e.diameter_m = element_length(t, "diameter_m", "the wire diameter");
  const std::string tilt_allowed = "the tilt of the arms in degrees, less than 90 in size";
  if (const auto v = t.number("tilt_deg", tilt_allowed + " (default 0)", false)) {
    const std::string p = mc::engine::tilt_problem(static_cast<float>(*v));
    if (!p.empty()) t.bad("tilt_deg", p, tilt_allowed);
    e.tilt_deg = *v;
  }
  read_vee_frequencies(t, e);
  // The limit per arm is half the table's capacity, and the report for a dipole over ground halves
  // it once more.
  const int most = mcvee::TABLE_CAPACITY / 2;
  auto points = [&](const char* k, const char* what) {
    const std::string allowed = points_allowed(1, most, what);
    const auto v = t.integer(k, allowed, true);
    if (v && (*v < 1 || *v > most)) t.bad(k, std::to_string(*v) + " is out of range", allowed);
    return v ? static_cast<int>(*v) : 0;
  };
  e.self_points = points("self_points", "points per arm in the self integrals");
  e.mutual_points = points("mutual_points", "points per arm in the mutual integrals");
  const auto g = t.boolean("ground", "true or false (default false)");
  e.ground = g.value_or(false);
  // A missing count is 0 here, so the ground rule is tried only on a count that was given.
  if (e.ground && e.mutual_points > 0) {
    const std::string p = mc::engine::vee_ground_problem(e.mutual_points);
    if (!p.empty()) t.bad("mutual_points", p, points_allowed(1, most / 2, "over ground"));
  }
  // The layout needs this: over ground each dipole must have a height, and in free space a height
  // is refused.
  ground = e.ground;
  // Only one problem-free frequency gives a wavelength: 10 GHz gives 0.2997925 / 10 = 0.02997925
  // m. Otherwise the caller's 0 stays, which distance() takes as "already reported".
  if (e.frequencies_ghz.size() == 1 && c.count() == before)
    wavelength = WAVELENGTH_GHZ_M / e.frequencies_ghz[0];
  // Stored even when problems were found, because read_file looks at the frequency list in it to
  // tell a single frequency from several.
  job.element = e;
  t.unknown(
      "in [element] of type \"vee\": type, length_m, diameter_m, tilt_deg, "
      "frequency_ghz, self_points, mutual_points, ground");
}

// The sizes of a patch of the type, metres; returns their keys.
std::string read_patch_sizes(Table& t, const std::string& type, double (&size)[2]) {
  if (type == "rect") {
    size[0] = element_length(t, "length_m", "the effective length along x");
    size[1] = element_length(t, "width_m", "the non-resonant width");
    return "length_m, width_m";
  }
  if (type == "square") {
    size[0] = element_length(t, "length_m", "the resonant length of the square");
    return "length_m";
  }
  // Only a disc gets here, since read_element lets in no other type. Its one size is a radius, and
  // size[1] keeps the caller's 0, as it does for a square.
  size[0] = element_length(t, "radius_m", "the effective radius");
  return "radius_m";
}

// The keys of a patch. The wavelength is set when its frequency is good
// and no problem was found in the element before it.
void read_patch(Ctx& c, Table& t, Job& job, const std::string& type, double& wavelength) {
  const std::size_t before = c.count();
  const mc::engine::PatchModel& model = type == "rect"     ? mc::engine::rect_model()
                                        : type == "square" ? mc::engine::square_model()
                                                           : mc::engine::disc_model();
  double size[2] = {0.0, 0.0};
  const std::string keys = read_patch_sizes(t, type, size);
  const std::string f_allowed =
      "one frequency in GHz, greater than 0 (a patch is a model of "
      "one frequency)";
  const std::optional<double> f = t.number("frequency_ghz", f_allowed, true);
  // The model's check works on the sizes and the frequency together, so it is skipped when one of
  // them already has a problem; its report would only repeat that one.
  if (f && c.count() == before) {
    std::string p = core::positive(static_cast<float>(*f));
    // The patch models take centimetres in single precision while the Job keeps metres in double:
    // 0.03 m is passed as 3 cm.
    const mc::engine::Sizes cm{static_cast<float>(size[0] * 100.0),
                               static_cast<float>(size[1] * 100.0)};
    // A model need not have a check_self, hence the test before the call.
    if (p.empty() && model.check_self) p = model.check_self(cm, static_cast<float>(*f));
    if (!p.empty()) t.bad("frequency_ghz", p, f_allowed);
  }
  // The bounds 2 and 101 are only the wording of the report; patch_points_problem makes the
  // decision, so the two have to be changed together.
  const std::string pts = points_allowed(
      2, 101, type == "disc" ? "points around the rim" : "points in each edge integral");
  const auto points = t.integer("points", pts, true);
  if (points && !mc::engine::patch_points_problem(static_cast<int>(*points)).empty()) {
    t.bad("points", std::to_string(*points) + " is out of range", pts);
  }
  const std::string p_allowed = "0 linear, -1 right-hand or +1 left-hand circular (default 0)";
  const double p = t.number("polarization", p_allowed, false).value_or(0.0);
  // Missing values become 0 so that the element can be built in any case; the problem list, not
  // these zeros, tells that the job is unusable.
  const int n = points ? static_cast<int>(*points) : 0;
  const double fv = f.value_or(0.0);
  if (type == "rect") {
    job.element = mc::RectElement{size[0], size[1], fv, n, p};
  } else if (type == "square") {
    job.element = mc::SquareElement{size[0], fv, n, p};
  } else {
    job.element = mc::DiscElement{size[0], fv, n, p};
  }
  // The count is compared again because the points and the polarization were read since the first
  // test: a bad point count also leaves the wavelength at 0.
  if (f && c.count() == before) wavelength = WAVELENGTH_GHZ_M / *f;
  t.unknown("in [element] of type \"" + type + "\": type, " + keys +
            ", frequency_ghz, points, polarization");
}

// The element's keys; `typed` when its type is known, so that the layout
// can be read. The wavelength stays 0 unless one good frequency is given.
void read_element(Ctx& c, Table& t, Job& job, bool& vee, bool& ground, double& wavelength,
                  bool& typed) {
  const std::optional<std::string> type = t.text("type", TYPES, true);
  // An absent type compares unequal to the text, so vee is false then as well.
  vee = type == "vee";
  typed = type && (*type == "vee" || *type == "rect" || *type == "square" || *type == "disc");
  if (!typed) {
    if (type) t.bad("type", "\"" + *type + "\" is not an element", TYPES);
    // typed stays false, which makes read_file pass over the layout and the scan, as neither can
    // be judged without knowing the element.
    return;
  }
  if (vee) {
    read_vee(c, t, job, ground, wavelength);
  } else {
    read_patch(c, t, job, *type, wavelength);
  }
}

// ---------------------------------------------------------------------------
// [layout] and the positions file

const char* const LAYOUT_KEYS =
    "in [layout]: nx, ny, dx_m or dx_wavelengths, dy_m or dy_wavelengths, row_offset_m or "
    "row_offset_wavelengths, height_m or height_wavelengths; or positions_csv";

// A length in metres or in wavelengths; with `positive`, greater than 0.
std::optional<double> distance(Table& t, const std::string& base, const std::string& allowed,
                               bool required, double wavelength, bool positive = false) {
  const std::string m = base + "_m", w = base + "_wavelengths";
  bool in_wavelengths = false;
  // The caller names the quantity without its unit: "dx" stands for the keys dx_m and
  // dx_wavelengths, and in_wavelengths tells which of them gave the value.
  std::optional<double> v = t.either(m.c_str(), w.c_str(), allowed, required, in_wavelengths);
  if (v && positive && !(*v > 0.0)) {
    t.bad((in_wavelengths ? w : m).c_str(), number(*v) + " is not greater than 0", allowed);
    return std::nullopt;
  }
  if (v && in_wavelengths) {
    // read_file passes -1 for a dipole with several frequencies. A number of wavelengths would
    // then be a different length at each of them, so metres are demanded.
    if (wavelength < 0.0) {
      t.bad(w.c_str(), "a length in wavelengths needs one frequency of the element",
            t.key(m) + " in metres");
      return std::nullopt;
    }
    // Without a usable frequency (already reported) nothing more is said.
    if (wavelength == 0.0) return std::nullopt;
    // From here on the value is in metres whichever key was used: 0.5 wavelengths at 10 GHz become
    // 0.5 * 0.02997925 = 0.014989625 m.
    v = *v * wavelength;
  }
  return v;
}

const char* const POSITION_COLUMNS = "x_m, y_m, then z_m and orientation_deg if wanted";

// One positions file as it is read: its header's columns, and its problems,
// of which the first LIMIT are reported.
struct PositionsFile {
  static constexpr std::size_t LIMIT = 20;
  PositionsFile(Ctx ctx, Job& j, bool is_vee, bool over_ground)
      : c(std::move(ctx)), job(j), vee(is_vee), ground(over_ground) {}
  Ctx c;
  Job& job;
  bool vee, ground;
  std::vector<std::string> header;
  // Column name to cell index, for the known names only. Cells are looked up through it, so the
  // columns may stand in any order.
  std::map<std::string, int> column;
  int header_line = 0, rows = 0;
  // Counts the problems beyond LIMIT too; read_positions needs the full number for its closing
  // line.
  std::size_t reported = 0;

  void add(int l, const std::string& key, const std::string& what, const std::string& allowed) {
    // The count goes up whether or not the problem is listed: the 20th finds 19 and is added, the
    // 21st finds 20 and is only counted.
    if (reported++ < LIMIT) c.add(l, key, what, allowed);
  }
  void read_header(const std::vector<std::string>& cells, int line);
  void read_row(const std::vector<std::string>& cells, int line);
  bool row_values(const std::vector<std::string>& cells, int line, double (&v)[4]);
};

// Fills the column map and checks it against the element. A faulty header does not stop the
// reading, so the rows below are still checked in the same run; the full header is kept because
// its size is what each row's cell count is compared with.
void PositionsFile::read_header(const std::vector<std::string>& cells, int line) {
  header = cells;
  header_line = line;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string& h = header[i];
    // An unknown column never enters the map, so its cells are ignored. For a repeated name
    // emplace changes nothing, and the first column stays the one that is read.
    if (h != "x_m" && h != "y_m" && h != "z_m" && h != "orientation_deg") {
      add(line, "\"" + h + "\"", "not a column of positions", POSITION_COLUMNS);
    } else if (!column.emplace(h, static_cast<int>(i)).second) {
      add(line, h, "a second column of that name", POSITION_COLUMNS);
    }
  }
  for (const char* need : {"x_m", "y_m"}) {
    if (!column.count(need)) add(line, need, "missing from the header", POSITION_COLUMNS);
  }
  // z_m is refused for patches and for dipoles in free space; the next test demands it for dipoles
  // over ground.
  if (column.count("z_m") && !(vee && ground)) {
    add(line, "z_m",
        vee ? "in free space the dipoles stand at one height"
            : "patches are coplanar, in the plane of the array",
        "x_m, y_m and orientation_deg; z_m only for dipoles over ground");
  }
  if (!column.count("z_m") && vee && ground) {
    add(line, "z_m", "missing from the header",
        "the height of each dipole's centre over ground, in metres");
  }
}

// The row's x, y, z and orientation (0 where the header has no column);
// false when a cell is not a number.
bool PositionsFile::row_values(const std::vector<std::string>& cells, int line, double (&v)[4]) {
  // The order fixes the meaning of v: 0 to 2 are the position and 3 is the orientation, which the
  // wording of the report below relies on.
  const char* names[4] = {"x_m", "y_m", "z_m", "orientation_deg"};
  bool good = true;
  for (int k = 0; k < 4; ++k) {
    auto it = column.find(names[k]);
    if (it == column.end()) continue;
    // The index is within range because read_row has already compared the row's cell count with
    // the header's.
    const std::string& s = cells[it->second];
    const char* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, v[k]);
    // Each condition catches something different: ec an empty cell, plain text or a value like
    // 1e999; ptr a number with something after it, such as "1.5m"; isfinite the words "inf" and
    // "nan", which from_chars accepts. A leading plus sign is refused as well, since from_chars
    // does not take one.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v[k])) {
      add(line, names[k], "\"" + s + "\" is not a number",
          k == 3 ? "an angle in degrees" : "a position in metres");
      // The loop goes on, so a row with two bad cells gets two reports.
      good = false;
    }
  }
  return good;
}

void PositionsFile::read_row(const std::vector<std::string>& cells, int line) {
  // Counted before any check, so a rejected row also takes a number and the element named in a
  // report is the row's place in the file.
  ++rows;
  if (cells.size() != header.size()) {
    add(line, "(line)",
        std::to_string(cells.size()) + " values for " + std::to_string(header.size()) + " columns",
        "one value for each column of the header");
    return;
  }
  double v[4] = {0.0, 0.0, 0.0, 0.0};
  // A row with a bad cell adds nothing at all, which keeps positions, position_lines and
  // orientations in step, index by index.
  if (!row_values(cells, line, v)) return;
  job.positions.push_back({v[0], v[1], v[2]});
  job.position_lines.push_back(line);
  if (column.count("orientation_deg")) {
    // The first stored orientation is the measure for the later ones and the comparison is exact:
    // 30 and 30.0 agree, 30 and 30.001 do not.
    if (!job.orientations.empty() && v[3] != job.orientations[0]) {
      add(line, "orientation_deg",
          "element " + std::to_string(rows) + " is turned by " + number(v[3]) +
              " degrees and element 1 by " + number(job.orientations[0]),
          std::string("one orientation for all elements: ") +
              (vee ? "the dipoles are parallel" : "the patches are oriented alike"));
    }
    // Stored even when it differs, so that the list still has one entry for each position.
    job.orientations.push_back(v[3]);
  }
}

// The positions file: a header line naming the columns (x_m, y_m, and
// z_m, orientation_deg if wanted), then one element a line; blank lines
// and lines starting with '#' are passed over.
void read_positions(Ctx& toml_ctx, const std::string& path, const std::string& shown, Job& job,
                    bool vee, bool ground) {
  // A new context with the CSV file's name but the same problem list: reports name the file they
  // belong to, and read_list_layout sees them in its own count.
  PositionsFile file(Ctx{shown, toml_ctx.found}, job, vee, ground);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    file.c.add(0, "positions_csv", std::string("cannot be read: ") + std::strerror(errno),
               "a CSV file of positions");
    return;
  }
  std::string line;
  int number_of_line = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so that a reported line is the one an editor shows.
    ++number_of_line;
    // The file is opened in binary mode, so a CR LF line end leaves its CR on the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    // The first line that is neither blank nor a comment is the header, whatever it holds.
    if (file.header.empty()) {
      file.read_header(split(t), number_of_line);
    } else {
      file.read_row(split(t), number_of_line);
    }
  }
  if (file.header.empty()) {
    file.add(number_of_line, "(header)", "no header line",
             std::string("a header naming ") + POSITION_COLUMNS);
  } else if (job.positions.empty() && file.reported == 0) {
    // Said only when nothing else was reported: if the rows were all rejected, their own reports
    // explain the empty list.
    file.add(file.header_line, "(line)", "no positions", "one element a line after the header");
  }
  if (file.reported > PositionsFile::LIMIT) {
    // One past the last line, so that the sort in read_job puts it after the file's other reports.
    // With 25 problems, 20 are listed and this says "5 more problems".
    toml_ctx.found.push_back(
        {shown, number_of_line + 1,
         shown + ": " + std::to_string(file.reported - PositionsFile::LIMIT) + " more problems"});
  }
}

// A layout from a file of positions; true when it was read without a
// problem.
bool read_list_layout(Ctx& c, Table& t, Job& job, const std::string& toml_dir, bool vee,
                      bool ground) {
  const char* const grid_keys[] = {"nx",           "ny",
                                   "dx_m",         "dx_wavelengths",
                                   "dy_m",         "dy_wavelengths",
                                   "row_offset_m", "row_offset_wavelengths",
                                   "height_m",     "height_wavelengths"};
  const std::optional<std::string> name = t.text(
      "positions_csv", "the name of a CSV file of positions, from the folder of this file", true);
  for (const char* k : grid_keys) {
    if (t.get(k))
      t.bad(k, "given with layout.positions_csv",
            "a grid (nx, ny, ...) or a file of positions, not both");
  }
  // Taken after the check of the grid keys: a stray nx is reported, yet the layout can still count
  // as known. Problems added from here on prevent that.
  const std::size_t before = c.count();
  if (name) {
    std::filesystem::path p(*name);
    // A relative name starts from the TOML file's folder, not from the working directory:
    // "pos.csv" named in runs/a.toml is runs/pos.csv. When the TOML path has no folder, the name
    // stays as it is.
    if (p.is_relative()) p = std::filesystem::path(toml_dir) / p;
    job.positions_file = p.string();
    read_positions(c, job.positions_file, job.positions_file, job, vee, ground);
  }
  t.unknown(LAYOUT_KEYS);
  return name && c.count() == before;
}

// The grid's height: for dipoles over ground, and for nothing else.
void read_grid_height(Table& t, Job& job, bool vee, bool ground, double wavelength) {
  const std::string h_allowed =
      "the height of the dipoles' centres over ground, in metres or in "
      "wavelengths";
  if (vee && ground) {
    job.g.height_m = distance(t, "height", h_allowed, true, wavelength).value_or(0.0);
    return;
  }
  for (const char* k : {"height_m", "height_wavelengths"}) {
    if (t.get(k))
      t.bad(k,
            vee ? "in free space the dipoles stand at one height"
                : "patches are coplanar, in the plane of the array",
            "a height only for dipoles over ground");
  }
}

// A grid; true when its counts are known.
bool read_grid_layout(Table& t, Job& job, bool vee, bool ground, double wavelength) {
  // Makes Job::size() return nx * ny instead of the length of the positions list.
  job.grid = true;
  // Gives 0 for a count that is missing or out of range, and the return value at the end tests for
  // that.
  auto count = [&](const char* k, const char* axis) {
    const std::string allowed = std::string("an integer of 1 or more: elements along ") + axis;
    const auto v = t.integer(k, allowed, true);
    if (v && (*v < 1 || *v > 100000)) {
      t.bad(k, std::to_string(*v) + " is out of range", allowed + ", at most 100000");
      return 0;
    }
    return v ? static_cast<int>(*v) : 0;
  };
  job.g.nx = count("nx", "x");
  job.g.ny = count("ny", "y");
  auto spacing = [&](const char* base, int n, const char* axis) {
    const std::string allowed =
        std::string("the spacing along ") + axis + " in metres or in wavelengths, greater than 0";
    // A spacing is required only with two or more elements along the axis: for nx = 1 dx may be
    // left out and is 0, but one that is given must still be greater than 0. A count of 0 from a
    // reported problem does not demand a spacing either.
    return distance(t, base, allowed, n > 1, wavelength, true).value_or(0.0);
  };
  job.g.dx_m = spacing("dx", job.g.nx, "x");
  job.g.dy_m = spacing("dy", job.g.ny, "y");
  job.g.row_offset_m =
      distance(t, "row_offset",
               "the shift along x of the odd rows, in metres or in wavelengths (default 0)", false,
               wavelength)
          .value_or(0.0);
  read_grid_height(t, job, vee, ground, wavelength);
  t.unknown(LAYOUT_KEYS);
  // Only the counts matter here. With a bad spacing the number of ports is still known, so the
  // Touchstone extension can be checked in the same run.
  return job.g.nx > 0 && job.g.ny > 0;
}

// True when the count of elements is known (their layout may still have
// problems).
bool read_layout(Ctx& c, Table& t, Job& job, const std::string& toml_dir, bool vee, bool ground,
                 double wavelength) {
  // The presence of positions_csv alone picks the form of the layout; grid keys beside it are then
  // reported.
  if (t.has("positions_csv")) return read_list_layout(c, t, job, toml_dir, vee, ground);
  return read_grid_layout(t, job, vee, ground, wavelength);
}

// ---------------------------------------------------------------------------
// [output]

// The Touchstone file's name, whose extension must give the number of
// ports.
void read_touchstone(Table& t, Job& job, bool layout_known) {
  const std::string ts_allowed = "a file name ending in " +
                                 (layout_known ? array_extension(job.size()) : ".sNp") +
                                 " (N ports: one for each element)";
  const auto ts = t.text("touchstone", ts_allowed, false);
  if (!ts) return;
  job.touchstone = *ts;
  const std::string ext = layout_known ? array_extension(job.size()) : "";
  std::string lower = *ts;
  // Compared in lower case, so "run.S16P" is accepted. The parameter is an unsigned char because
  // tolower is undefined for negative values other than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  // The size test comes first: it refuses a name that is nothing but the extension, and it keeps
  // the subtraction after it from wrapping below zero. For 16 elements "run.s16p" passes and
  // "run.s4p" does not.
  if (layout_known &&
      (lower.size() <= ext.size() || lower.compare(lower.size() - ext.size(), ext.size(), ext))) {
    t.bad("touchstone",
          "\"" + *ts + "\" does not end in " + ext + ", the extension from which readers " +
              "take the number of ports",
          ts_allowed);
  }
}

// Every file the run writes is a file of its own, and none is read.
void check_output_files(Table& t, const Job& job) {
  std::vector<std::pair<std::string, std::string>> files;  // key, name
  if (!job.touchstone.empty()) files.push_back({"touchstone", job.touchstone});
  if (!job.matrix_csv.empty()) files.push_back({"matrix_csv", job.matrix_csv});
  for (const auto& [key, plot] :
       {std::pair<const char*, const std::string&>{"layout_plot", job.layout_plot},
        {"scan_plot", job.scan_plot},
        {"aperture_plot", job.aperture_plot}}) {
    if (plot.empty()) continue;
    files.push_back({key, plot});
    // Each plot writes two files, and both must be free: layout_plot = "page" collides with
    // matrix_csv = "page.svg".
    files.push_back({key, plot + ".svg"});
  }
  if (!job.scan_csv.empty()) files.push_back({"scan_csv", job.scan_csv});
  // Writing over one of these would destroy what the run was given, so the output names are
  // compared with each of them.
  std::vector<std::pair<std::string, std::string>> inputs = {{job.file, "the run's TOML file"}};
  if (!job.positions_file.empty()) inputs.push_back({job.positions_file, "the positions file"});
  if (!job.scan.weights_file.empty()) inputs.push_back({job.scan.weights_file, "the weights file"});
  for (std::size_t i = 0; i < files.size(); ++i) {
    const char* k = files[i].first.c_str();
    const std::string& name = files[i].second;
    const std::string problem = io::check_output_name(TOUCHSTONE_STREAM, name);
    if (!problem.empty()) t.bad(k, "\"" + name + "\": " + problem, "a file that can be written");
    for (const auto& [input, what] : inputs) {
      if (absolute(input) == absolute(name))
        t.bad(k, "\"" + name + "\" is " + what, "a file that the run does not read");
    }
    // Looking only at earlier entries reports each clash once, under the later output, and never
    // compares a name with itself.
    for (std::size_t j = 0; j < i; ++j) {
      if (absolute(files[j].second) == absolute(name))
        t.bad(k, "\"" + name + "\" is also written as output." + files[j].first,
              "a file of its own for each output");
    }
  }
}

void read_output(Ctx& c, Table& t, Job& job, bool vee, bool layout_known) {
  read_touchstone(t, job, layout_known);
  const std::string p_allowed =
      vee ? "\"S\" or \"Z\" (default \"S\")" : "\"S\" or \"Y\" (default \"S\")";
  if (const auto p = t.text("parameter", p_allowed, false)) {
    // The second choice depends on the element: Z for dipoles, Y for patches. The text is then one
    // letter long, so its first character is the whole value.
    if (*p == "S" || *p == (vee ? "Z" : "Y")) {
      job.parameter = (*p)[0];
    } else {
      t.bad("parameter", "\"" + *p + "\" is not a parameter of this element's file", p_allowed);
    }
    if (job.touchstone.empty()) t.bad("parameter", "given without output.touchstone", "touchstone");
  }
  if (const auto csv = t.text("matrix_csv", "a file name", false)) job.matrix_csv = *csv;
  if (const auto plot =
          t.text("layout_plot",
                 "a file name: the HP-GL page, and its SVG page beside it (NAME.svg)", false)) {
    job.layout_plot = *plot;
  }
  // Has to come before the two checks below, which look at the scan's output names as well.
  read_scan_outputs(c, t, job);
  t.unknown(
      "in [output]: touchstone, parameter, matrix_csv, layout_plot, scan_csv, scan_plot, "
      "aperture_plot");
  if (job.touchstone.empty() && job.matrix_csv.empty() && job.layout_plot.empty() &&
      job.scan_csv.empty() && job.scan_plot.empty() && job.aperture_plot.empty()) {
    c.add(t.line(), "output", "nothing to write",
          "at least one of touchstone, matrix_csv, layout_plot, scan_csv, scan_plot and "
          "aperture_plot");
  }
  // Last, because it needs all the output names together with the positions and weights files
  // found while the earlier tables were read.
  check_output_files(t, job);
}

}  // namespace

std::string problem(const std::string& file, int line, const std::string& key,
                    const std::string& what, const std::string& allowed) {
  std::string p = file;
  if (line > 0) {
    // Appended in two steps: GCC 12 warns of an overlap (wrongly) in
    // ":" + std::to_string(line) inlined here.
    p += ':';
    p += std::to_string(line);
  }
  return p + ": " + key + ": " + what + "; allowed: " + allowed;
}

std::string array_extension(int ports) { return ".s" + std::to_string(ports) + "p"; }

namespace {

// The file's text parsed as TOML; false when it cannot be read or parsed
// (reported).
bool parse_file(Ctx& c, const std::string& path, toml::table& root) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    c.found.push_back({path, 0, path + ": cannot be read: " + std::strerror(errno)});
    return false;
  }
  std::ostringstream text;
  // An empty file gives an empty text, which is valid TOML; the missing tables are then reported
  // one by one.
  text << in.rdbuf();
  try {
    root = toml::parse(text.str(), path);
  } catch (const toml::parse_error& e) {
    // The parser throws at its first error, so a file with several syntax errors shows one of them
    // at a time.
    c.add(static_cast<int>(e.source().begin.line), "(syntax)", std::string(e.description()),
          "the syntax of TOML 1.0");
    return false;
  }
  return true;
}

// The table `name` of the file, or null when it is missing (a problem when
// it is required) or is not a table.
const toml::table* table_of(Ctx& c, const toml::table& root, const char* name, bool required) {
  const toml::node* n = root.get(name);
  if (!n) {
    if (required)
      c.add(1, std::string("[") + name + "]", "missing table", "the table, with its keys");
    return nullptr;
  }
  if (!n->is_table()) {
    c.add(static_cast<int>(n->source().begin.line), name, quoted(*n) + " is not a table",
          std::string("a table [") + name + "]");
    return nullptr;
  }
  return n->as_table();
}

void check_tables(Ctx& c, const toml::table& root) {
  for (const auto& [k, v] : root) {
    const std::string name(k.str());
    if (name != "element" && name != "layout" && name != "reference" && name != "output" &&
        name != "scan") {
      // This also catches a plain key written above the first table, since such a key belongs to
      // the root.
      c.add(static_cast<int>(k.source().begin.line), name, "unknown table",
            "[element], [layout], [reference], [output], [scan]");
    }
  }
}

int table_line(const toml::table* t) { return t ? static_cast<int>(t->source().begin.line) : 1; }

void read_reference(Ctx& c, const toml::table& root, Job& job) {
  const toml::table* r = table_of(c, root, "reference", false);
  // Built even when the table is absent: nothing is then read from it, and z0_ohm keeps the Job's
  // default of 50.
  Table reference(c, r, "reference", table_line(r));
  const std::string z_allowed = "the reference resistance in ohm, greater than 0 (default 50)";
  if (const auto z = reference.number("z0_ohm", z_allowed, false)) {
    if (!(*z > 0.0)) reference.bad("z0_ohm", number(*z) + " is not greater than 0", z_allowed);
    job.z0_ohm = *z;
  }
  reference.unknown("in [reference]: z0_ohm");
}

void read_file(const std::string& path, Job& job, std::vector<Found>& found) {
  // Clears what an earlier read may have left; the positions and orientations are appended to, so
  // old entries would otherwise stay in front.
  job = Job{};
  job.file = path;
  Ctx c{path, found};
  toml::table root;
  if (!parse_file(c, path, root)) return;
  check_tables(c, root);

  const toml::table* e = table_of(c, root, "element", true);
  Table element(c, e, "element", table_line(e));
  job.element_line = element.line();
  bool vee = false, ground = false, typed = false;
  double wavelength = 0.0;
  if (e) read_element(c, element, job, vee, ground, wavelength, typed);
  // A list of frequencies has no one wavelength.
  if (const auto* v = std::get_if<mc::VeeElement>(&job.element);
      typed && v && v->frequencies_ghz.size() > 1) {
    // Replaces the 0 that read_vee leaves for a list. With 0 distance() would drop a length in
    // wavelengths without a word; with -1 it asks for metres.
    wavelength = -1.0;
  }

  const toml::table* l = table_of(c, root, "layout", true);
  Table layout(c, l, "layout", table_line(l));
  job.layout_line = layout.line();
  bool layout_known = false;
  // Without a known type it is undecided whether heights are required or refused, so the layout is
  // not read.
  if (l && typed) {
    layout_known = read_layout(c, layout, job, std::filesystem::path(path).parent_path().string(),
                               vee, ground, wavelength);
  }

  read_reference(c, root, job);
  if (typed) {
    read_scan(c, root, job, std::filesystem::path(path).parent_path().string(), layout_known);
  }

  const toml::table* o = table_of(c, root, "output", true);
  Table output(c, o, "output", table_line(o));
  // Read even when the element or the layout failed, so that its problems show in the same run;
  // with layout_known false the extension is not compared with a port count.
  if (o) read_output(c, output, job, vee, layout_known);
}

}  // namespace

bool read_job(const std::string& path, Job& job, std::vector<std::string>& problems) {
  std::vector<Found> found;
  read_file(path, job, found);
  // Each file's problems in the order of its lines, the files in the order
  // they were read.
  std::vector<std::string> files;
  // Collects the files in the order of their first problem, which is the order the sort below
  // gives them.
  for (const Found& f : found) {
    if (std::find(files.begin(), files.end(), f.file) == files.end()) files.push_back(f.file);
  }
  // The tables may stand in any order in the file, so the order of discovery is not the order of
  // lines. A stable sort keeps problems on the same line in the order they were found.
  std::stable_sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
    const auto fa = std::find(files.begin(), files.end(), a.file);
    const auto fb = std::find(files.begin(), files.end(), b.file);
    return fa != fb ? fa < fb : a.line < b.line;
  });
  // Only the texts are moved out; the entries themselves remain, so the emptiness test after the
  // loop still tells whether there were problems. New texts are appended to what the caller's list
  // already holds.
  for (Found& f : found) problems.push_back(std::move(f.text));
  return found.empty();
}

}  // namespace mcarray
