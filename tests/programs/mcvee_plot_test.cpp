// The plot offers of mcvee through the whole rectangular plot dialogue, run
// as the real program from a parameter file: the first plot of the run on a
// labelled page, a second trace added to that page, a fresh page, and a page
// in the same layout. The console is compared record by record, and each
// page file, in a test of its own, is taken apart in the order in which a
// page is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/plot_records.h"

namespace {

using testsupport::read_file;

// ---------------------------------------------------------------------------
// Records, fields and moves

using testsupport::records;

std::string pad(const std::string& s, std::size_t w) {
  return s.size() >= w ? s.substr(0, w) : s + std::string(w - s.size(), ' ');
}

// sci(13,4), written here by the C library.
std::string sci13(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%13.4E", v);
  return b;
}

using testsupport::Move;
using testsupport::parse_move;
using testsupport::plotter;
using testsupport::tokens;

std::vector<Move> run_from(const std::vector<std::string>& recs, std::size_t from) {
  return testsupport::moves_from(recs, from);
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::size_t index_of(const std::vector<std::string>& recs, const std::string& rec,
                     std::size_t from = 0) {
  for (std::size_t i = from; i < recs.size(); ++i) {
    if (recs[i] == rec) return i;
  }
  ADD_FAILURE() << "no record \"" << rec << "\"";
  return recs.size();
}

// The last move before record `at`.
Move move_before(const std::vector<std::string>& recs, std::size_t at) {
  Move m{'?', 0, 0};
  for (std::size_t i = std::min(at, recs.size()); i-- > 0;) {
    if (parse_move(recs[i], m)) return m;
  }
  ADD_FAILURE() << "no move before record " << at;
  return m;
}

#define EXPECT_AT(move, pen_, xin, yin, tol)                   \
  do {                                                         \
    EXPECT_EQ(pen_, (move).pen);                               \
    EXPECT_NEAR(plotter(xin), (move).x, tol) << "x " << (xin); \
    EXPECT_NEAR(plotter(yin), (move).y, tol) << "y " << (yin); \
  } while (0)

// ---------------------------------------------------------------------------
// Page geometry, as the dialogue fixes it from the answers.

constexpr double XFRMIN = 1.5, YFRMIN = 1.2;
constexpr double CHWID = 0.114, CHHGT = 0.15;

struct Axis {
  float start, stop, inc;
  int majors;               // integer part of (stop - start) / inc + 1.1
  int minors;               // minor divisions from the increment's leading digits
  std::vector<float> grid;  // grid values: start + k inc, k = 1, 2, ... up to stop
};

struct Page {
  double xmax, ymax;  // frame right and top edges
  Axis x, y;
  bool stepped_grid;      // grid drawn in 0.05 in pattern steps (PATINC left at 0.05)
  int first_label_cells;  // cells of the first X tick label
  double px(double v) const {
    v = std::clamp(v, static_cast<double>(x.start), static_cast<double>(x.stop));
    return (v - x.start) * (xmax - XFRMIN) / (x.stop - x.start) + XFRMIN;
  }
  double py(double v) const {
    v = std::clamp(v, static_cast<double>(y.start), static_cast<double>(y.stop));
    return (v - y.start) * (ymax - YFRMIN) / (y.stop - y.start) + YFRMIN;
  }
};

// Walks a run of moves and reports the first one that is not where it should be.
class Walk {
 public:
  explicit Walk(const std::vector<Move>& m) : m_(m) {}
  bool at(char pen, double x, double y, const std::string& what) {
    if (!ok_) return false;
    if (i_ >= m_.size()) return fail("the run ends before " + what);
    const Move& g = m_[i_];
    if (g.pen != pen || std::abs(g.x - plotter(x)) > 1 || std::abs(g.y - plotter(y)) > 1) {
      return fail(what + ": move " + std::to_string(i_) + " is " + g.pen + " " +
                  std::to_string(g.x) + "," + std::to_string(g.y) + ", want " + pen + " " +
                  std::to_string(plotter(x)) + "," + std::to_string(plotter(y)));
    }
    ++i_;
    return true;
  }
  // A solid grid line: a pen-up move to its start, then either one pen-down
  // move to its end or, in pattern steps, pen-down steps of 0.05 in along it
  // that stop less than a step short of the end.
  bool line(double x0, double y0, double x1, double y1, bool stepped, const std::string& what) {
    if (!at('U', x0, y0, what + " start")) return false;
    if (!stepped) return at('D', x1, y1, what + " end");
    const double len = std::hypot(x1 - x0, y1 - y0);
    const int whole = static_cast<int>(std::floor(len / 0.05 + 1e-6));
    int n = 0;
    while (ok_ && i_ < m_.size() && m_[i_].pen == 'D') {
      ++n;
      const double f = n * 0.05 / len;
      if (!at('D', x0 + f * (x1 - x0), y0 + f * (y1 - y0), what + " step " + std::to_string(n))) {
        return false;
      }
    }
    // The remaining length is reduced in single precision after every step,
    // so the last whole step may be left out.
    if (n != whole && n != whole - 1) {
      return fail(what + ": " + std::to_string(n) + " steps, want " + std::to_string(whole));
    }
    return true;
  }
  std::size_t left() const { return m_.size() - i_; }
  bool ok() const { return ok_; }

 private:
  bool fail(const std::string& why) {
    ADD_FAILURE() << why;
    ok_ = false;
    return false;
  }
  const std::vector<Move>& m_;
  std::size_t i_ = 0;
  bool ok_ = true;
};

// The run of moves after pen 1 on a new page: frame, vertical and horizontal
// grid lines, the X axis with major and minor ticks, the Y axis likewise,
// and the pen-up move to the first X tick label.
void expect_furniture(const std::vector<Move>& run, const Page& p) {
  Walk w(run);
  const double l = XFRMIN, b = YFRMIN, r = p.xmax, t = p.ymax;
  w.at('U', l, b, "frame");
  w.at('D', r, b, "frame");
  w.at('D', r, t, "frame");
  w.at('D', l, t, "frame");
  w.at('D', l, b, "frame");
  for (float v : p.x.grid) w.line(p.px(v), t, p.px(v), b, p.stepped_grid, "vertical grid line");
  for (float v : p.y.grid) w.line(r, p.py(v), l, p.py(v), p.stepped_grid, "horizontal grid line");
  w.at('U', r, p.py(p.y.grid.back()), "end of the grid");

  const double xperu = (p.xmax - XFRMIN) / (p.x.stop - p.x.start);
  const double yperu = (p.ymax - YFRMIN) / (p.y.stop - p.y.start);
  w.at('U', l, b, "X axis");
  w.at('D', r, b, "X axis");
  for (int i = 1; i <= p.x.majors; ++i) {
    const double x = l + (i - 1) * p.x.inc * xperu;
    w.at('U', x, b, "X major tick");
    w.at('D', x, b + 0.2, "X major tick");
  }
  const int nx = p.x.minors;
  for (int i = 1; i <= (p.x.majors - 1) * nx + 1; ++i) {
    if ((i - 1) % nx == 0) continue;
    const double x = l + (i - 1) * p.x.inc / nx * xperu;
    w.at('U', x, b, "X minor tick");
    w.at('D', x, b + 0.1, "X minor tick");
  }
  w.at('U', l + ((p.x.majors - 1) * nx - 1) * p.x.inc / nx * xperu, b, "X axis end");

  w.at('U', l, t, "Y axis");
  w.at('D', l, b, "Y axis");
  for (int i = 1; i <= p.y.majors; ++i) {
    const double y = b + (i - 1) * p.y.inc * yperu;
    w.at('U', l, y, "Y major tick");
    w.at('D', l + 0.2, y, "Y major tick");
  }
  const int ny = p.y.minors;
  for (int i = 1; i <= (p.y.majors - 1) * ny + 1; ++i) {
    if ((i - 1) % ny == 0) continue;
    const double y = b + (i - 1) * p.y.inc / ny * yperu;
    w.at('U', l, y, "Y minor tick");
    w.at('D', l + 0.1, y, "Y minor tick");
  }
  w.at('U', l, b + ((p.y.majors - 1) * ny - 1) * p.y.inc / ny * yperu, "Y axis end");

  // The first X tick label, centred on the tick at the axis start.
  w.at('U', l - p.first_label_cells * CHWID, b - 1.1 * CHHGT, "first X tick label");
  if (w.ok()) {
    EXPECT_EQ(0u, w.left()) << "moves after the first X tick label's";
  }
}

// The axis titles and the page titles stand where the page puts them: the
// last move before each title record.
void expect_title_places(const std::vector<std::string>& recs, const Page& p,
                         const std::string& xtitle, const std::string& ytitle,
                         const std::string& lower, const std::string& upper) {
  const std::size_t xt = index_of(recs, "LB" + xtitle);
  EXPECT_AT(move_before(recs, xt), 'U', (p.xmax + XFRMIN) / 2 - xtitle.size() * CHWID / 2,
            YFRMIN - 2.5 * CHHGT, 1);
  const std::size_t yt = index_of(recs, "LB" + ytitle, xt);
  ASSERT_GT(yt, 0u);
  EXPECT_EQ(" DI0.,1.", recs[yt - 1]);
  EXPECT_AT(move_before(recs, yt), 'U', XFRMIN - 1.7 * CHHGT,
            (YFRMIN + p.ymax - ytitle.size() * CHWID) / 2, 1);
  const double base_x = XFRMIN + CHWID, base_y = p.ymax + CHHGT / 3;
  if (!lower.empty()) {
    EXPECT_AT(move_before(recs, index_of(recs, "LB" + lower, yt)), 'U', base_x, base_y, 1);
  }
  if (!upper.empty()) {
    EXPECT_AT(move_before(recs, index_of(recs, "LB" + upper, yt)), 'U', base_x, base_y + CHHGT, 1);
  }
}

// A legend entry at trace t of a labelled page: the sample from
// (x0, y0), 9 pattern steps long, then the two label lines.
void expect_legend_places(const std::vector<std::string>& recs, std::size_t size_record, int t,
                          const std::string& upper, const std::string& lower) {
  const double w = CHWID * 2 / 3, h = CHHGT * 2 / 3;
  const double x0 = 8.7 + 1.5 * w, y0 = 6.0 - (t - 1) * 3 * h - 1.5 * h;
  const std::vector<Move> sample = run_from(recs, size_record + 1);
  ASSERT_GE(sample.size(), 3u);
  EXPECT_AT(sample.front(), 'U', x0, y0, 1);
  for (std::size_t i = 1; i + 1 < sample.size(); ++i) {
    EXPECT_NEAR(plotter(y0), sample[i].y, 1) << "sample step " << i;
    EXPECT_LE(plotter(x0), sample[i].x);
    EXPECT_GE(plotter(x0 + 0.45) + 1, sample[i].x);
  }
  EXPECT_AT(sample.back(), 'U', x0 + 0.45 + w / 2, y0 - h / 2, 1);
  const std::size_t up = index_of(recs, "DI1.,0.;LB" + upper, size_record);
  EXPECT_EQ(up, size_record + 1 + sample.size());
  const std::size_t lo = index_of(recs, "DI1.,0.;LB" + lower, up);
  EXPECT_AT(move_before(recs, lo), 'U', x0, y0 - h / 2 - h, 1);
}

// A trace drawn solid with n steps between data: a pen-up move to the first
// point, then n + 1 pen-down moves per interval, the last of each on the
// next data point.
void expect_solid_curve(const std::vector<Move>& run, const Page& p, const std::vector<double>& x,
                        const std::vector<double>& y, int steps) {
  ASSERT_EQ(1 + (x.size() - 1) * static_cast<std::size_t>(steps + 1), run.size());
  EXPECT_AT(run[0], 'U', p.px(x[0]), p.py(y[0]), 2);
  for (std::size_t i = 1; i < run.size(); ++i) {
    EXPECT_EQ('D', run[i].pen) << i;
    EXPECT_GT(run[i].x, run[i - 1].x) << i;
  }
  for (std::size_t k = 1; k < x.size(); ++k) {
    SCOPED_TRACE("data point " + std::to_string(k + 1));
    EXPECT_AT(run[k * static_cast<std::size_t>(steps + 1)], 'D', p.px(x[k]), p.py(y[k]), 2);
  }
}

// ---------------------------------------------------------------------------
// The console

using Expect = std::variant<std::string, std::function<void(const std::string&)>>;

void expect_console(const std::string& out, const std::vector<Expect>& want) {
  const std::vector<std::string> got = records(out);
  EXPECT_EQ(got.size(), want.size()) << out;
  for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
    if (const auto* s = std::get_if<std::string>(&want[i])) {
      EXPECT_EQ(*s, got[i]) << "record " << i;
    } else {
      SCOPED_TRACE("record " + std::to_string(i) + ": " + got[i]);
      std::get<1>(want[i])(got[i]);
    }
  }
}

// One listed row: fixed(9,3) separation, fixed(11,3) coupling dB, sci(13,4)
// Re(Z21)/R11, sci(12,4) Im(Z21)/R11, then the input impedance.
struct Row {
  double R = 0, dB = 0, r21 = 0, x21 = 0;
  std::string r21_field;
};

// The separations of a sweep, computed as the program does: N = (stop -
// start) / step + 1.3 truncated, R(i) = (i - 1) step + start.
std::vector<float> sweep_values(float start, float stop, float step) {
  const int n = static_cast<int>((stop - start) / step + 1.3f);
  std::vector<float> r;
  for (int i = 1; i <= n; ++i) r.push_back(static_cast<float>(i - 1) * step + start);
  return r;
}

// " X axis limits: " with the smallest and largest separation.
std::string x_limits(const std::vector<float>& r) {
  const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
  return " X axis limits: " + sci13(*lo) + sci13(*hi);
}

std::string yn(const std::string& question, const std::string& answer) {
  return question + pad(answer, 20);
}

const char* const TABLE_HEAD = "   Radius   Coupling dB   Mutual Impedance         Input Impedance";
const char* const STEPS = " Enter # of steps between data, Plot Pattern ";
const char* const ENTER_X = " Enter X axis: start,stop,label increment ";
const char* const ENTER_Y = " Enter Y axis: start,stop,label increment ";

// The legend records of one trace: characters two thirds the size, the two
// label lines, the size back.
std::vector<std::string> legend(const std::string& upper, const std::string& lower) {
  return {"SI 0.127, 0.167;", "M", "DI1.,0.;LB" + upper, "e", "M", "DI1.,0.;LB" + lower, "e", "M",
          "SI 0.190, 0.250;"};
}

// Tick labels, each after its pen-up move, the Y labels reading upwards.
std::vector<std::string> tick_labels(const std::vector<std::string>& xl,
                                     const std::vector<std::string>& yl) {
  std::vector<std::string> t;
  for (const std::string& l : xl) t = t + std::vector<std::string>{"M", "LB" + l, "E"};
  t.push_back("V");
  for (const std::string& l : yl) t = t + std::vector<std::string>{"M", "LB" + l, "E"};
  t.push_back("H");
  return t;
}

std::vector<std::string> axis_titles(const std::string& xtitle, const std::string& ytitle) {
  return {"M", "LB" + xtitle, "E", "M", "V", "LB" + ytitle, "E", "H"};
}

// ---------------------------------------------------------------------------
// One session, run once for each test below: the first plot of the run on a
// labelled page (page 1), a second trace added to it, a page with a fresh
// layout (page 2) and a page in the same layout (page 3).

const std::string XTITLE = "Separation (wavelengths)";
const std::string ANSWERS =
    // half-wave dipoles at a wavelength of 1 m, free space
    "0.5\n4\n0.01\n0\n0.2997925\n100\n10\nn\n"
    // side by side, 0.5 to 2 wavelengths
    "90\n0.5 2 0.5\n2\ny\n"
    "y\ny\n"  // any plots, coupling: the first plot of the run
    "0.5 2 0.5\n-50 0 10\np1.plt\n" +
    XTITLE +
    "\nCoupling (dB)\n"
    "y\nHalf-wave dipoles\ny\nMutual coupling\n5 1\n2\ny\nH plane\nphi = 90 deg\n"
    "n\nn\n"
    // collinear, 1 to 2 wavelengths
    "0\n1 2 0.5\n2\ny\n"
    "y\ny\n"       // any plots, coupling:
    "y\n5 2\n3\n"  // on the same page, dashed, pen 3
    "y\nE plane\nphi = 0 deg\n"
    "y\n"  // resistance: a new page with a fresh layout
    "n\nn\n1 2 0.5\n-0.1 0.1 0.05\np2.plt\n" +
    XTITLE +
    "\nRe(Z21)/R11\n"
    "y\nResistance, E plane\nn\n5 1\n1\nn\n"
    "y\n"  // reactance: a new page in the same layout
    "n\ny\np3.plt\ny\nReactance, E plane\nn\n0 1\n4\nn\n"
    "-1\n";

// The listed rows of sweep 0 or 1 (the first or the second), field by
// field: the records after its table heading.
std::vector<Row> listed_rows(const std::string& out, int sweep) {
  static const std::regex form(
      "( *-?[0-9]+\\.[0-9]{3})( *-?[0-9]+\\.[0-9]{3})( *-?[0-9]\\.[0-9]{4}E[-+][0-9]{2})"
      "( *-?[0-9]\\.[0-9]{4}E[-+][0-9]{2}) *-?[0-9]\\.[0-9]{4}E[-+][0-9]{2}"
      " *-?[0-9]\\.[0-9]{4}E[-+][0-9]{2}");
  const std::vector<std::string> recs = records(out);
  std::vector<Row> rows;
  int heading = -1;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (recs[i] != TABLE_HEAD || ++heading != sweep) continue;
    std::smatch g;
    for (std::size_t k = i + 1; k < recs.size() && std::regex_match(recs[k], g, form); ++k) {
      rows.push_back({std::stod(g[1].str()), std::stod(g[2].str()), std::stod(g[3].str()),
                      std::stod(g[4].str()), g[3].str()});
    }
  }
  return rows;
}

class McveePlot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = testsupport::make_temp_dir("mcvee-plot");
    testsupport::write_file(dir_ + "/params.par", ANSWERS);
    result_ = testsupport::run(testsupport::exe_path("mcvee"), dir_, "1\nparams.par\n");
  }
  void SetUp() override { ASSERT_EQ(0, result_.status) << result_.err; }

  // Page k (1 to 3) as records, after the check that the file ends with a
  // whole record.
  static std::vector<std::string> page(int k) {
    const std::string path = dir_ + "/p" + std::to_string(k) + ".plt";
    const std::string bytes = read_file(path);
    EXPECT_GE(bytes.size(), 5u) << "p" << k;
    if (bytes.size() < 5u) return {};
    EXPECT_EQ("IN;\r\n", bytes.substr(0, 5)) << "p" << k;
    EXPECT_EQ("\r\n", bytes.substr(bytes.size() - 2)) << "p" << k;
    return records(bytes);
  }
  // The separations and one column of the rows of a sweep.
  static std::vector<double> column(int sweep, double Row::*field) {
    std::vector<double> v;
    for (const Row& w : listed_rows(result_.out, sweep)) v.push_back(w.*field);
    return v;
  }

  static std::string dir_;
  static testsupport::RunResult result_;
};
std::string McveePlot::dir_;
testsupport::RunResult McveePlot::result_;

TEST_F(McveePlot, TheConsoleHoldsTheWholeDialogue) {
  const testsupport::RunResult& r = result_;
  EXPECT_EQ("", testsupport::without_warnings(r.err));
  std::vector<Row> rows[2];
  auto row = [&rows](int sweep) {
    return [&rows, sweep](const std::string& s) {
      static const std::regex form(
          "( *-?[0-9]+\\.[0-9]{3})( *-?[0-9]+\\.[0-9]{3})( *-?[0-9]\\.[0-9]{4}E[-+][0-9]{2})"
          "( *-?[0-9]\\.[0-9]{4}E[-+][0-9]{2}) *-?[0-9]\\.[0-9]{4}E[-+][0-9]{2}"
          " *-?[0-9]\\.[0-9]{4}E[-+][0-9]{2}");
      std::smatch g;
      ASSERT_EQ(70u, s.size());
      ASSERT_TRUE(std::regex_match(s, g, form));
      rows[sweep].push_back({std::stod(g[1].str()), std::stod(g[2].str()), std::stod(g[3].str()),
                             std::stod(g[4].str()), g[3].str()});
    };
  };
  auto self = [](int n) {
    return [n](const std::string& s) {
      EXPECT_EQ(" Self impedance of dipole " + std::to_string(n) + ": ", s.substr(0, 29));
    };
  };
  // The coupling limits of the first sweep, against its listed rows (three
  // decimals) in sci(13,4).
  auto coupling_limits = [&rows](const std::string& s) {
    ASSERT_EQ(4u, rows[0].size());
    double lo = rows[0][0].dB, hi = lo;
    for (const Row& w : rows[0]) lo = std::min(lo, w.dB), hi = std::max(hi, w.dB);
    ASSERT_EQ(42u, s.size());
    EXPECT_EQ(" Y axis limits: ", s.substr(0, 16));
    static const std::regex sci(" *-?[0-9]\\.[0-9]{4}E[-+][0-9]{2}");
    EXPECT_TRUE(std::regex_match(s.substr(16, 13), sci));
    EXPECT_TRUE(std::regex_match(s.substr(29, 13), sci));
    EXPECT_NEAR(lo, std::stod(s.substr(16, 13)), 1.1e-3);
    EXPECT_NEAR(hi, std::stod(s.substr(29, 13)), 1.1e-3);
  };
  // The resistance limits of the second sweep: the rows show it in the same
  // sci(13,4) field.
  auto resistance_limits = [&rows](const std::string& s) {
    ASSERT_EQ(3u, rows[1].size());
    const auto [lo, hi] = std::minmax_element(
        rows[1].begin(), rows[1].end(), [](const Row& a, const Row& b) { return a.r21 < b.r21; });
    EXPECT_EQ(" Y axis limits: " + lo->r21_field + hi->r21_field, s);
  };

  const std::string yes = "y", no = "n";
  const std::vector<Expect> want = {
      " Mutual coupling between identical Vee Dipoles",
      " Enter input: 0 keyboard, 1 file  Enter Resonant length  0.5",
      " Enter units: 1 in., 2 ft., 3 cm, 4 m  4",
      " Enter element diameter  0.01",
      " Enter element tilt  0.0",
      " Enter frequency (GHz)  0.2997925",
      " Enter points in self integrals  100",
      " Enter points in mutual integrals  10",
      yn(" Dipoles over ground plane? ", no),
      self(1),
      self(2),
      " E plane along X axis",
      " Enter Phi(<0 stop)  90.0",
      " Enter Center Separation Start,Stop,Step  0.5 2.0 0.5",
      " Center Separation: 1 dimensions, 2 wavelengths  2",
      yn(" List? ", yes),
      " Angle of Radial Line =   90.00",
      " Distances in wavelengths",
      TABLE_HEAD,
      row(0),
      row(0),
      row(0),
      row(0),
      yn(" Any plots? ", yes),
      yn(" Plot coupling? ", yes),
      // The first plot of the run: no same-page question.
      x_limits(sweep_values(0.5f, 2.0f, 0.5f)),
      std::string(ENTER_X) + " 0.5 2.0 0.5",
      coupling_limits,
      std::string(ENTER_Y) + " -50.0 0.0 10.0",
      " Enter Plot File Name " + pad("p1.plt", 40),
      " Enter X axis title",
      pad(XTITLE, 76),
      " Enter Y axis title",
      pad("Coupling (dB)", 76),
      yn(" Add Title? ", yes),
      " Enter Lower Title",
      pad("Half-wave dipoles", 76),
      yn(" Add Upper Title? ", yes),
      " Enter Upper Title",
      pad("Mutual coupling", 76),
      std::string(STEPS) + " 5 1",
      " Enter Pen Number  2",
      yn(" Label trace? ", yes),
      " Enter upper trace label",
      pad("H plane", 76),
      " Enter lower trace label",
      pad("phi = 90 deg", 76),
      yn(" Plot normalized resistance? ", no),
      yn(" Plot normalized reactance? ", no),
      " E plane along X axis",
      " Enter Phi(<0 stop)  0.0",
      " Enter Center Separation Start,Stop,Step  1.0 2.0 0.5",
      " Center Separation: 1 dimensions, 2 wavelengths  2",
      yn(" List? ", yes),
      " Angle of Radial Line =    0.00",
      " Distances in wavelengths",
      TABLE_HEAD,
      row(1),
      row(1),
      row(1),
      yn(" Any plots? ", yes),
      yn(" Plot coupling? ", yes),
      // A trace on the labelled page: steps and pattern, pen, label.
      yn(" Plot on Same Page? ", yes),
      std::string(STEPS) + " 5 2",
      " Enter Pen Number  3",
      yn(" Label trace? ", yes),
      " Enter upper trace label",
      pad("E plane", 76),
      " Enter lower trace label",
      pad("phi = 0 deg", 76),
      yn(" Plot normalized resistance? ", yes),
      // A fresh layout from this sweep's data.
      yn(" Plot on Same Page? ", no),
      yn(" Use same plot layout? ", no),
      x_limits(sweep_values(1.0f, 2.0f, 0.5f)),
      std::string(ENTER_X) + " 1.0 2.0 0.5",
      resistance_limits,
      std::string(ENTER_Y) + " -0.1 0.1 0.05",
      " Enter Plot File Name " + pad("p2.plt", 40),
      " Enter X axis title",
      pad(XTITLE, 76),
      " Enter Y axis title",
      pad("Re(Z21)/R11", 76),
      yn(" Add Title? ", yes),
      " Enter Lower Title",
      pad("Resistance, E plane", 76),
      yn(" Add Upper Title? ", no),
      std::string(STEPS) + " 5 1",
      " Enter Pen Number  1",
      yn(" Label trace? ", no),
      yn(" Plot normalized reactance? ", yes),
      // The same layout: no limits, no axis titles, only the page titles
      // offered for change.
      yn(" Plot on Same Page? ", no),
      yn(" Use same plot layout? ", yes),
      " Enter Plot File Name " + pad("p3.plt", 40),
      yn(" Change lower title? ", yes),
      " Enter Lower Title",
      pad("Reactance, E plane", 76),
      yn(" Change or add upper title? ", no),
      std::string(STEPS) + " 0 1",
      " Enter Pen Number  4",
      yn(" Label trace? ", no),
      " E plane along X axis",
      " Enter Phi(<0 stop)  -1.0",
      "Stop - Program terminated.",
  };
  expect_console(r.out, want);
  ASSERT_EQ(4u, rows[0].size());
  ASSERT_EQ(3u, rows[1].size());
}

// Page 1, labelled, with the second trace added after it was drawn.
TEST_F(McveePlot, TheFirstPageIsLabelledAndTakesASecondTrace) {
  const std::vector<double> x1 = column(0, &Row::R), db1 = column(0, &Row::dB);
  const std::vector<double> x2 = column(1, &Row::R), db2 = column(1, &Row::dB);
  ASSERT_EQ(4u, x1.size());
  ASSERT_EQ(3u, x2.size());
  const std::vector<std::string> page1 = page(1);
  // Labelled: frame 8.7 by 6.0. X 0.5 to 2 by 0.5 (4 major ticks,
  // 0.5 = 5 x 0.1: 5 minor divisions, labels with 1 digit and 1 decimal),
  // Y -50 to 0 by 10 (6 major ticks, 10 = 1 x 10: 10 divisions, 2 digits, no
  // decimals). The grid is drawn in pattern steps: the legend left the step
  // at 0.05 in.
  const Page p1{8.7,
                6.0,
                {0.5f, 2.0f, 0.5f, 4, 5, {1.0f, 1.5f, 2.0f}},
                {-50, 0, 10, 6, 10, {-40, -30, -20, -10, 0}},
                true,
                2};
  const std::vector<std::string> upper_title = {"SI 0.285, 0.375;", "M", "LBMutual coupling", "E",
                                                "SI 0.190, 0.250;"};
  const std::vector<std::string> want1 =
      std::vector<std::string>({"IN;", "SP2;", "M"}) + legend("H plane", "phi = 90 deg") +
      std::vector<std::string>{"SP1;"} +
      tick_labels({"0.5 ", "1 ", "1.5 ", "2 "}, {"-40 ", "-30 ", "-20 ", "-10 ", " 0"}) +
      axis_titles(XTITLE, "Coupling (dB)") +
      std::vector<std::string>{"M", "LBHalf-wave dipoles", "E"} + upper_title +
      // the second trace, added after the page was drawn
      std::vector<std::string>{"SP3;", "M"} + legend("E plane", "phi = 0 deg");
  EXPECT_EQ(want1, tokens(page1));
  {
    SCOPED_TRACE("page 1");
    const std::vector<std::string>& f = page1;
    expect_solid_curve(run_from(f, 2), p1, x1, db1, 5);
    expect_legend_places(f, index_of(f, "SI 0.127, 0.167;"), 1, "H plane", "phi = 90 deg");
    expect_furniture(run_from(f, index_of(f, "SP1;") + 1), p1);
    expect_title_places(f, p1, XTITLE, "Coupling (dB)", "Half-wave dipoles", "Mutual coupling");
    // The second trace, dashed in steps of 0.05 in, from its first point to
    // less than a step before its last, inside the frame.
    const std::size_t sp3 = index_of(f, "SP3;");
    const std::vector<Move> dashed = run_from(f, sp3 + 1);
    ASSERT_GE(dashed.size(), 10u);
    EXPECT_AT(dashed[0], 'U', p1.px(x2[0]), p1.py(db2[0]), 2);
    int ups = 0, downs = 0;
    for (std::size_t i = 1; i < dashed.size(); ++i) {
      (dashed[i].pen == 'U' ? ups : downs) += 1;
      EXPECT_GE(dashed[i].x, plotter(XFRMIN));
      EXPECT_LE(dashed[i].x, plotter(8.7) + 1);
      EXPECT_GE(dashed[i].y, plotter(YFRMIN));
      EXPECT_LE(dashed[i].y, plotter(6.0) + 1);
    }
    EXPECT_GT(ups, 0);
    EXPECT_GT(downs, 0);
    EXPECT_LE(std::abs(ups - downs), 1);  // pattern 2: dash and gap of equal length
    const double gap = std::hypot(dashed.back().x - plotter(p1.px(x2[2])),
                                  dashed.back().y - plotter(p1.py(db2[2])));
    EXPECT_LT(gap, 0.05 * 1016 + 3);
    expect_legend_places(f, index_of(f, "SI 0.127, 0.167;", sp3), 2, "E plane", "phi = 0 deg");
  }
  EXPECT_HP2XX_ACCEPTS(dir_ + "/p1.plt");
}

// Pages 2 and 3, unlabelled: frame 9.0 by 6.2. X 1 to 2 by 0.5 (3 major
// ticks, 5 divisions), Y -0.1 to 0.1 by 0.05 (5 major ticks, 0.05 = 5 x
// 0.01: 5 divisions, no integer digits, 2 decimals). Pattern 1 and no
// legend leave the pattern step at 0: one move per grid line.
const Page UNLABELLED{9.0,
                      6.2,
                      {1.0f, 2.0f, 0.5f, 3, 5, {1.5f, 2.0f}},
                      {-0.1f, 0.1f, 0.05f, 5, 5, {-0.05f, 0.0f, 0.05f, 0.1f}},
                      false,
                      1};
std::vector<std::string> unlabelled_tick_labels() {
  return tick_labels({"1 ", "1.5 ", "2 "}, {"-0.05 ", "0 ", "0.05", "0.1 "});
}

// Page 2, a fresh layout from the second sweep's data.
TEST_F(McveePlot, TheSecondPageHasAFreshLayout) {
  const std::vector<double> x2 = column(1, &Row::R), res2 = column(1, &Row::r21);
  ASSERT_EQ(3u, x2.size());
  const std::vector<std::string> page2 = page(2);
  const Page& p2 = UNLABELLED;
  const std::vector<std::string> labels_23 = unlabelled_tick_labels();
  const std::vector<std::string> want2 =
      std::vector<std::string>({"IN;", "SP1;", "M", "SP1;"}) + labels_23 +
      axis_titles(XTITLE, "Re(Z21)/R11") +
      std::vector<std::string>{"M", "LBResistance, E plane", "E"};
  EXPECT_EQ(want2, tokens(page2));
  {
    SCOPED_TRACE("page 2");
    const std::vector<std::string>& f = page2;
    expect_solid_curve(run_from(f, 2), p2, x2, res2, 5);
    expect_furniture(run_from(f, index_of(f, "SP1;", 2) + 1), p2);
    expect_title_places(f, p2, XTITLE, "Re(Z21)/R11", "Resistance, E plane", "");
  }
  EXPECT_HP2XX_ACCEPTS(dir_ + "/p2.plt");
}

// Page 3, in the layout of page 2.
TEST_F(McveePlot, TheThirdPageKeepsTheLayout) {
  const std::vector<double> x2 = column(1, &Row::R), rea2 = column(1, &Row::x21);
  ASSERT_EQ(3u, x2.size());
  const std::vector<std::string> page3 = page(3);
  const Page& p2 = UNLABELLED;
  const std::vector<std::string> labels_23 = unlabelled_tick_labels();
  // Page 3 keeps the layout, the axis titles and the upper title's "no" of
  // page 2; its lower title is the new one.
  const std::vector<std::string> want3 = std::vector<std::string>({"IN;", "SP4;", "M", "SP1;"}) +
                                         labels_23 + axis_titles(XTITLE, "Re(Z21)/R11") +
                                         std::vector<std::string>{"M", "LBReactance, E plane", "E"};
  EXPECT_EQ(want3, tokens(page3));
  {
    SCOPED_TRACE("page 3");
    const std::vector<std::string>& f = page3;
    expect_solid_curve(run_from(f, 2), p2, x2, rea2, 0);  // no steps: the polyline
    expect_furniture(run_from(f, index_of(f, "SP1;") + 1), p2);
    expect_title_places(f, p2, XTITLE, "Re(Z21)/R11", "Reactance, E plane", "");
  }
  EXPECT_HP2XX_ACCEPTS(dir_ + "/p3.plt");
}

}  // namespace
