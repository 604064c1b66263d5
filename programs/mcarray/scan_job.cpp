/*
 * Reads the [scan] table of the job file, and the scan's entries among the outputs, into the Job.
 * Each reader takes its keys through a Table, stores what it accepts in ScanJob and reports the
 * rest as problems instead of throwing, so one pass can report several mistakes. The element, the
 * orientations and the number of elements must be in the Job beforehand, since defaults and checks
 * are drawn from them. read_scan has to run before read_scan_outputs, which tests the directions
 * it stored and whether a scan is on at all.
 */
#include "mcarray/scan_job.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace mcarray {

namespace {

// Most elements times directions of a scan: 20 million (640 MB of
// results).
constexpr double MOST_RESULTS = 2e7;
// Most angles of one list.
constexpr std::size_t MOST_ANGLES = 100000;

// Handed to t.unknown as the list of allowed keys; a key added to one of the readers must be added
// here too.
const char* const SCAN_KEYS =
    "in [scan]: theta_deg, phi_deg, taper, pedestal_db, nbar, sidelobe_db, weights_csv, drive, "
    "z0_ohm, frequency_ghz, plot_quantity, aperture_direction_deg";

// The values of { from = .., to = .., step = .. }, or nothing after a
// problem.
std::optional<std::vector<double>> angle_range(Table& t, const char* k, const toml::table& r,
                                               const std::string& allowed) {
  double v[3] = {0.0, 0.0, 0.0};
  const char* names[3] = {"from", "to", "step"};
  for (int i = 0; i < 3; ++i) {
    const toml::node* n = r.get(names[i]);
    // The order of the tests matters: the value is only taken from a node that exists and is a
    // number. TOML can write inf and nan, hence the test for a finite one.
    if (!n || !n->is_number() || !std::isfinite(*n->value<double>())) {
      t.bad(k, std::string("the range has no number ") + names[i], allowed);
      return std::nullopt;
    }
    v[i] = *n->value<double>();
  }
  // All three names were found above, so any other size means an extra key.
  if (r.size() != 3) {
    t.bad(k, "the range has other keys than from, to and step", allowed);
    return std::nullopt;
  }
  // Equal ends are allowed and give one angle. The bound on the quotient also comes before its
  // conversion to an integer below, so a tiny step cannot ask for an enormous list.
  if (!(v[2] > 0.0) || !(v[1] >= v[0]) || (v[1] - v[0]) / v[2] >= MOST_ANGLES) {
    t.bad(k,
          "from " + number(v[0]) + " to " + number(v[1]) + " in steps of " + number(v[2]) +
              " is not an increasing range",
          allowed);
    return std::nullopt;
  }
  // The 1e-9 makes up for rounding: from 0 to 0.3 in steps of 0.1 the quotient comes out just
  // under 3, and floor alone would lose the last angle; with it there are 4. Where the step does
  // not meet the end, the list stops short: 0 to 10 by 4 gives 0, 4 and 8.
  const auto n = static_cast<std::size_t>(std::floor((v[1] - v[0]) / v[2] + 1e-9)) + 1;
  std::vector<double> out;
  // Each angle is worked out from the start, not from the one before, so rounding errors do not
  // add up along the list.
  for (std::size_t i = 0; i < n; ++i) out.push_back(v[0] + static_cast<double>(i) * v[2]);
  return out;
}

// Angles: a number, an increasing list, or a range; each within `limit`
// of 0 in size.
std::optional<std::vector<double>> read_angles(Table& t, const char* k, const std::string& allowed,
                                               double limit) {
  // An absent key and a refused value both come back as nothing; a caller that must tell them
  // apart asks t.has.
  const toml::node* n = t.get(k);
  if (!n) return std::nullopt;
  std::optional<std::vector<double>> v;
  if (n->is_number()) {
    v = std::vector<double>{*n->value<double>()};
  } else if (const toml::array* list = n->as_array()) {
    v.emplace();
    for (const toml::node& x : *list) {
      if (!x.is_number()) {
        t.bad(k, quoted(x) + " is not a number", allowed);
        return std::nullopt;
      }
      v->push_back(*x.value<double>());
    }
    if (v->empty()) t.bad(k, "the list is empty", allowed);
  } else if (const toml::table* range = n->as_table()) {
    v = angle_range(t, k, *range, allowed);
  } else {
    t.bad(k, quoted(*n) + " is not a number, a list or a range", allowed);
  }
  if (!v || v->empty()) return std::nullopt;
  for (std::size_t i = 0; i < v->size(); ++i) {
    const double a = (*v)[i];
    // Written as negations so that a NaN is refused as well. The list must rise strictly, so a
    // repeated angle is refused too, and only the first bad angle is reported.
    if (!(std::fabs(a) <= limit) || (i > 0 && !(a > (*v)[i - 1]))) {
      t.bad(k,
            number(a) + (i > 0 && std::fabs(a) <= limit ? " does not follow " + number((*v)[i - 1])
                                                        : " is out of range"),
            allowed);
      return std::nullopt;
    }
  }
  return v;
}

void read_directions(Table& t, const Job& job, ScanJob& s) {
  const std::string theta_allowed =
      "theta in degrees from -90 to 90: a number, an increasing list, or a range { from = 0, to "
      "= 60, step = 1 }";
  if (auto v = read_angles(t, "theta_deg", theta_allowed, 90.0)) s.theta_deg = std::move(*v);
  // Asked separately from the reading, so that a theta_deg that is there but refused is not also
  // reported as missing.
  if (!t.has("theta_deg")) t.missing("theta_deg", theta_allowed);
  // The E and H planes of the elements: along and across their axis.
  const double o = job.orientations.empty() ? 0.0 : job.orientations[0];
  const std::string phi_allowed =
      "phi in degrees: a number, an increasing list or a range "
      "(default [" +
      number(o) + ", " + number(o + 90.0) + "], the E and H planes)";
  // The default goes in first and only an accepted list replaces it. Elements at orientation 30
  // get [30, 120]. Only the first orientation is used.
  s.phi_deg = {o, o + 90.0};
  if (auto v = read_angles(t, "phi_deg", phi_allowed, 1e6)) s.phi_deg = std::move(*v);
}

// A number of the taper, needed by one kind and refused with the others.
std::optional<double> taper_number(Table& t, const char* k, const std::string& kind,
                                   const char* wanted_by, const std::string& allowed) {
  // The one kind that uses the number must give it; with another kind the key is looked up only to
  // refuse it.
  if (kind == wanted_by) return t.number(k, allowed, true);
  if (t.get(k)) {
    t.bad(k, "given with " + (kind.empty() ? std::string("no taper") : "taper \"" + kind + "\""),
          std::string("with taper \"") + wanted_by + "\"");
  }
  return std::nullopt;
}

void read_taper(Table& t, ScanJob& s) {
  const std::string kinds = "\"uniform\" (default), \"cosine\" or \"taylor\"";
  // An absent taper leaves an empty text, which is kept apart from a written "uniform": both leave
  // the kind at its default, but only the written one conflicts with a weights file below.
  const std::string kind = t.text("taper", kinds, false).value_or("");
  if (kind == "cosine") s.taper.kind = mc::Taper::Kind::COSINE;
  if (kind == "taylor") s.taper.kind = mc::Taper::Kind::TAYLOR;
  if (!kind.empty() && kind != "uniform" && kind != "cosine" && kind != "taylor") {
    t.bad("taper", "\"" + kind + "\" is not a taper", kinds);
  }
  const std::string p_allowed = "the pedestal in dB, at most 0: the taper at the aperture's edges";
  if (const auto p = taper_number(t, "pedestal_db", kind, "cosine", p_allowed)) {
    if (!(*p <= 0.0)) t.bad("pedestal_db", number(*p) + " is above 0 dB", p_allowed);
    s.taper.pedestal_db = *p;
  }
  const std::string n_allowed = "an integer from 1 to 100: the nearly equal side lobes";
  if (kind == "taylor") {
    // Read apart from taper_number because it must be an integer, but under the same rule: needed
    // with taylor, refused otherwise.
    const auto n = t.integer("nbar", n_allowed, true);
    if (n && (*n < 1 || *n > 100))
      t.bad("nbar", std::to_string(*n) + " is out of range", n_allowed);
    if (n) s.taper.nbar = static_cast<int>(*n);
  } else if (t.get("nbar")) {
    t.bad("nbar", "given without taper \"taylor\"", "with taper \"taylor\"");
  }
  const std::string l_allowed = "the side-lobe level in dB, from -200 to below -13.26 (uniform)";
  if (const auto l = taper_number(t, "sidelobe_db", kind, "taylor", l_allowed)) {
    // The upper end is excluded and the lower one included: -20 and -200 pass, -13.26 does not.
    if (!(*l < -13.26 && *l >= -200.0)) {
      t.bad("sidelobe_db", number(*l) + " is out of range", l_allowed);
    }
    s.taper.sidelobe_db = *l;
  }
  if (t.has("weights_csv") && !kind.empty()) {
    t.bad("taper", "given with scan.weights_csv", "a taper or a file of weights, not both");
  }
}

// The weights file: a header naming the columns element and weight, then
// one line for each element, numbered from 1, in any order.
void read_weights_file(Ctx& c, const std::string& path, int N, ScanJob& s) {
  const std::string allowed = "a header \"element, weight\", then one line for each element";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    c.add(0, "weights_csv", std::string("cannot be read: ") + std::strerror(errno), allowed);
    return;
  }
  s.weights.assign(static_cast<std::size_t>(N), 0.0);
  // The line each element was given on, or 0 while it has none; lines count from 1, so 0 is free
  // for this. It serves to find both repeated and absent elements.
  std::vector<int> line_of(static_cast<std::size_t>(N), 0);
  std::string line;
  int number_of_line = 0, header = 0;
  std::size_t reported = c.count();
  // Reading stops after 20 new problems, counted from where the count stood on entry, so mistakes
  // found earlier do not use up the allowance.
  while (std::getline(in, line) && c.count() < reported + 20) {
    ++number_of_line;
    // The file is opened in binary mode, so a line ending in CR LF still has its CR here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    const std::vector<std::string> cells = split(text);
    // The first line that is neither blank nor a comment must be the header. Without it the
    // columns are unknown, so the reading ends there instead of reporting each line.
    if (header == 0) {
      header = number_of_line;
      if (cells != std::vector<std::string>{"element", "weight"}) {
        c.add(number_of_line, "(header)", "\"" + text + "\" is not the header", allowed);
        return;
      }
      continue;
    }
    long long m = 0;
    double w = 0.0;
    const bool two = cells.size() == 2;
    // from_chars stops at the first character it cannot use, so the tests below also ask that it
    // reached the end of the cell: "2.5" or "3x" does not pass as an element. Without exactly two
    // cells neither is parsed, and an error stands in for the result.
    const auto rm = two ? std::from_chars(cells[0].data(), cells[0].data() + cells[0].size(), m)
                        : std::from_chars_result{nullptr, std::errc::invalid_argument};
    const auto rw = two ? std::from_chars(cells[1].data(), cells[1].data() + cells[1].size(), w)
                        : std::from_chars_result{nullptr, std::errc::invalid_argument};
    // Comes first because the later branches rely on it: they read cells[1] and use m - 1 as an
    // index.
    if (!two || rm.ec != std::errc() || rm.ptr != cells[0].data() + cells[0].size() || m < 1 ||
        m > N) {
      c.add(number_of_line, "element", "\"" + text + "\" does not name an element",
            "an element from 1 to " + std::to_string(N) + ", then its weight");
    } else if (rw.ec != std::errc() || rw.ptr != cells[1].data() + cells[1].size() ||
               !std::isfinite(w) || w == 0.0) {
      c.add(number_of_line, "weight", "\"" + cells[1] + "\" is not a weight",
            "a finite number other than 0: an element that is not driven has no active "
            "reflection");
    } else if (line_of[m - 1] != 0) {
      c.add(number_of_line, "element",
            "element " + std::to_string(m) + " is given on line " + std::to_string(line_of[m - 1]),
            "each element once");
    } else {
      s.weights[m - 1] = w;
      line_of[m - 1] = number_of_line;
    }
  }
  // Absent elements are looked for only when no line was refused, as a refused line would leave
  // its element without a weight. The first report changes the count and ends the loop, so a short
  // file gets one line and not one for each element.
  for (int m = 0; m < N && c.count() == reported; ++m) {
    if (line_of[m] == 0) {
      c.add(number_of_line, "element", "element " + std::to_string(m + 1) + " has no weight",
            "one line for each of the " + std::to_string(N) + " elements");
    }
  }
}

// A relative name is taken from the folder of the TOML file, not from the working directory. The
// name is stored even when the layout is not known, but the file is then left unread, because
// there is no number of elements to check it against.
void read_weights(Ctx& c, Table& t, Job& job, const std::string& toml_dir, bool layout_known) {
  const auto name = t.text(
      "weights_csv", "the name of a CSV file of weights, from the folder of this file", false);
  if (!name) return;
  std::filesystem::path p(*name);
  if (p.is_relative()) p = std::filesystem::path(toml_dir) / p;
  job.scan.weights_file = p.string();
  if (!layout_known) return;
  // Problems in the weights are reported under the name of that file, so their line numbers refer
  // to it and not to the TOML file.
  Ctx file{job.scan.weights_file, c.found};
  read_weights_file(file, p.string(), job.size(), job.scan);
}

void read_drive(Table& t, ScanJob& s) {
  const std::string drives = "\"generators\" (default) or \"imposed\"";
  if (const auto d = t.text("drive", drives, false)) {
    if (*d == "imposed") {
      s.drive = mc::Drive::IMPOSED;
    } else if (*d != "generators") {
      t.bad("drive", "\"" + *d + "\" is not a drive", drives);
    }
  }
  const std::string z_allowed =
      "\"conjugate\" (default: each port the conjugate of its element's self impedance), or a "
      "resistance in ohm, greater than 0";
  const toml::node* z = t.get("z0_ohm");
  if (!z) return;
  // The comparison refuses zero, negative values and NaN, and isfinite refuses infinity. The text
  // "conjugate" passes the next test and leaves s.reference at its default.
  if (z->is_number() && *z->value<double>() > 0.0 && std::isfinite(*z->value<double>())) {
    s.reference = {*z->value<double>(), false};
  } else if (!(z->is_string() && *z->value<std::string>() == "conjugate")) {
    t.bad("z0_ohm", quoted(*z) + " is not a reference", z_allowed);
  }
}

void read_frequency(Table& t, const Job& job, ScanJob& s) {
  std::vector<double> f = {0.0};
  if (const auto* v = std::get_if<mc::VeeElement>(&job.element)) f = v->frequencies_ghz;
  std::visit(
      [&](const auto& e) {
        // A VeeElement has its list taken above; if constexpr keeps this assignment from being
        // compiled for that type, while the others each give their single frequency.
        if constexpr (!std::is_same_v<std::decay_t<decltype(e)>, mc::VeeElement>)
          f = {e.frequency_ghz};
      },
      job.element);
  std::string list;
  for (double x : f) list += (list.empty() ? "" : ", ") + number(x);
  const std::string allowed = "one of the element's frequencies in GHz: " + list;
  // Needed only when the element has several frequencies. With one it may be left out, but if
  // given it must still match.
  const std::optional<double> g = t.number("frequency_ghz", allowed, f.size() > 1);
  if (!g) return;
  for (std::size_t k = 0; k < f.size(); ++k) {
    // Compared exactly, with no tolerance: 2.4 finds 2.4, while 2.4001 is refused. The position in
    // the list is stored, not the value, and run uses it to pick the matrix.
    if (f[k] == *g) {
      s.frequency = k;
      return;
    }
  }
  t.bad("frequency_ghz", number(*g) + " GHz is not a frequency of the element", allowed);
}

void read_pages(Table& t, ScanJob& s) {
  const std::string q_allowed = "\"abs_gamma\" (default), \"gamma_db\" or \"vswr\"";
  if (const auto q = t.text("plot_quantity", q_allowed, false)) {
    if (*q == "abs_gamma" || *q == "gamma_db" || *q == "vswr") {
      s.quantity = *q;
    } else {
      t.bad("plot_quantity", "\"" + *q + "\" is not a quantity of the scan page", q_allowed);
    }
  }
  const std::string a_allowed = "[theta, phi] in degrees, theta from -90 to 90";
  const toml::node* n = t.get("aperture_direction_deg");
  if (!n) return;
  const toml::array* a = n->as_array();
  // The size is tested before the entries are touched, and their kind before their values. Theta
  // is bounded, phi need only be finite.
  if (!a || a->size() != 2 || !(*a)[0].is_number() || !(*a)[1].is_number() ||
      !(std::fabs(*(*a)[0].value<double>()) <= 90.0) || !std::isfinite(*(*a)[1].value<double>())) {
    t.bad("aperture_direction_deg", quoted(*n) + " is not a direction", a_allowed);
    return;
  }
  s.aperture_given = true;
  s.aperture = {*(*a)[0].value<double>(), *(*a)[1].value<double>()};
}

}  // namespace

// A job without [scan] returns at once and leaves job.scan.on as it was. Otherwise the table is
// read to its end even after problems, so that they are reported together.
void read_scan(Ctx& c, const toml::table& root, Job& job, const std::string& toml_dir,
               bool layout_known) {
  const toml::node* n = root.get("scan");
  if (!n) return;
  const int line = static_cast<int>(n->source().begin.line);
  if (!n->is_table()) {
    c.add(line, "scan", quoted(*n) + " is not a table", "a table [scan]");
    return;
  }
  ScanJob& s = job.scan;
  // Set before the keys are read, so a mistake among them does not make read_scan_outputs complain
  // that there is no [scan] table.
  s.on = true;
  s.line = line;
  Table t(c, n->as_table(), "scan", line);
  read_directions(t, job, s);
  read_taper(t, s);
  read_weights(c, t, job, toml_dir, layout_known);
  read_drive(t, s);
  read_frequency(t, job, s);
  read_pages(t, s);
  t.unknown(SCAN_KEYS);
  // The product with the number of elements is formed in double, where it cannot wrap. 2000
  // directions of 10000 elements make exactly 2e7 and still pass; one direction more is refused.
  const double results =
      static_cast<double>(s.theta_deg.size() * s.phi_deg.size()) * std::max(job.size(), 0);
  if (layout_known && results > MOST_RESULTS) {
    c.add(line, "[scan]",
          std::to_string(s.theta_deg.size() * s.phi_deg.size()) + " directions of " +
              std::to_string(job.size()) + " elements are more than a scan holds",
          "at most " + number(MOST_RESULTS) + " elements times directions");
  }
}

void read_scan_outputs(Ctx& c, Table& output, Job& job) {
  const char* const keys[3] = {"scan_csv", "scan_plot", "aperture_plot"};
  std::string* files[3] = {&job.scan_csv, &job.scan_plot, &job.aperture_plot};
  const char* const what[3] = {
      "a file name: one row for each element and direction",
      "a file name: the HP-GL page of the scan, and its SVG page beside it (NAME.svg)",
      "a file name: the HP-GL picture of the aperture, and its SVG page beside it (NAME.svg)"};
  for (int i = 0; i < 3; ++i) {
    if (const auto f = output.text(keys[i], what[i], false)) {
      *files[i] = *f;
      if (!job.scan.on) output.bad(keys[i], "given without a [scan] table", "a [scan] table");
    }
  }
  const ScanJob& s = job.scan;
  // A scan that no output asks for is refused, not computed and dropped.
  if (s.on && job.scan_csv.empty() && job.scan_plot.empty() && job.aperture_plot.empty()) {
    c.add(s.line, "[scan]", "nothing of the scan is written",
          "output.scan_csv, output.scan_plot or output.aperture_plot");
  }
  const double o = job.orientations.empty() ? 0.0 : job.orientations[0];
  auto plane = [&](double at) {
    for (double phi : s.phi_deg) {
      // Whole turns count as the same plane: for a plane at 90, phi = -270 matches, since the
      // difference is 360. A half turn does not: 180 is no match for 0.
      if (std::fmod(std::fabs(phi - at), 360.0) == 0.0) return true;
    }
    return false;
  };
  // One of the two planes is enough for the page; only a phi_deg with neither is refused.
  if (!job.scan_plot.empty() && s.on && !plane(o) && !plane(o + 90.0)) {
    output.bad("scan_plot", "scan.phi_deg holds neither the E plane nor the H plane",
               "phi " + number(o) + " (the E plane) or " + number(o + 90.0) +
                   " (the H plane) among scan.phi_deg");
  }
  if (!job.aperture_plot.empty() && s.on && !s.aperture_given) {
    output.bad("aperture_plot", "scan.aperture_direction_deg is not given",
               "a direction [theta, phi] in [scan] for the picture");
  }
}

}  // namespace mcarray
