// Polar charts, pattern curves and the polar dialogues, checked on the plot
// records they write (positions read back in inches) and on the console.

#include "plot/polar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "io/answers.h"
#include "io/io.h"
#include "plot/device.h"
#include "plot/state.h"
#include "plot_files.h"
#include "tests/support/e2e.h"
#include "tests/support/plot_records.h"

namespace {

using testsupport::crlf;
using testsupport::make_temp_dir;
using testsupport::read_file;

constexpr double PI = 3.14159265358979323846;

// One move record read back: pen 'U' or 'D' and the position in inches (the
// device writes trunc(trunc(1000 x) / s) plotter units).
struct Move {
  char pen = '?';
  double x = 0, y = 0;
};

bool parse_move(const std::string& rec, Move& m) {
  testsupport::Move p;
  if (!testsupport::parse_move(rec, p)) return false;
  m.pen = p.pen;
  // Middle of the interval that truncates to these plotter units.
  m.x = (p.x + 0.5) * testsupport::plotter_scale() / 1000.0;
  m.y = (p.y + 0.5) * testsupport::plotter_scale() / 1000.0;
  return true;
}

// Half a plotter unit of rounding plus one plot unit of truncation, and the
// single-precision cosines.
constexpr double TOL = 0.0025;

class PolarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    io::reset();
    plot::reset_device_for_tests();
    plot::reset_polar_for_tests();
    plot::PLOTIF = plot::PlotIf{};
    plot::PLOTCC.KPOPEN = 0;
    plot::start_program_state();
    dir_ = make_temp_dir("polar");
    io::set_console(&console_);
  }
  void TearDown() override {
    io::reset();
    plot::reset_device_for_tests();
    plot::reset_polar_for_tests();
    plot::PLOTCC.KPOPEN = 0;
  }

  std::string path(const std::string& name) const {
    std::string p = dir_ + "/" + name;
    EXPECT_LE(p.size(), 40u) << "temporary path too long for a name slot";
    return p;
  }

  std::string open_plot(const std::string& name = "c.plt") {
    std::string p = path(name);
    plot::PINITF(2, io::text(p, 40));
    return p;
  }

  // Every record of a closed plot file.
  static std::vector<std::string> records(const std::string& p) {
    return plottest::records_of(read_file(p));
  }

  // Records written after "IN;" to the plot file opened by open_plot().
  std::vector<std::string> drawn(const std::string& p) {
    io::close(io::PLOT_FILE);
    auto recs = records(p);
    EXPECT_FALSE(recs.empty());
    if (!recs.empty()) {
      EXPECT_EQ("IN;", recs.front());
      recs.erase(recs.begin());
    }
    return recs;
  }

  static std::vector<Move> moves(const std::vector<std::string>& recs) {
    std::vector<Move> ms;
    for (const auto& r : recs) {
      Move m;
      EXPECT_TRUE(parse_move(r, m)) << "not a move: " << r;
      ms.push_back(m);
    }
    return ms;
  }

  void parameters(const std::string& text) {
    std::string p = dir_ + "/answers.par";
    testsupport::write_file(p, text);
    io::open_input(io::PARAMETER_FILE, p);
    io::INPUTL.LUIN = io::PARAMETER_FILE;
  }

  std::string dir_;
  std::ostringstream console_;
};

double radius_of(const Move& m, double xc, double yc) { return std::hypot(m.x - xc, m.y - yc); }
double angle_of(const Move& m, double xc, double yc) {
  return std::atan2(m.y - yc, m.x - xc) * 180.0 / PI;
}
// Difference of two angles in degrees, into -180 .. 180.
double angle_diff(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

// ---------------------------------------------------------------------------
// RELA and ALGIP

TEST(PolarMath, RelaBringsDifferencesIntoHalfATurn) {
  struct Case {
    float a, b, want;
  };
  const Case cases[] = {
      {350, 10, -20}, {10, 350, 20}, {-170, 170, 20}, {90, -90, -180}, {359, 0, -1},  {270, 0, -90},
      {-90, 90, 180}, {0, -90, 90},  {30, 20, 10},    {-20, -30, 10},  {180, 0, 180},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(c.want, plot::RELA(c.a, c.b)) << c.a << " - " << c.b;
  }
}

TEST(PolarMath, AlgipIsThePolynomialThroughThePoints) {
  const float xa[] = {0, 1, 2};
  const float ya[] = {0, 1, 4};
  EXPECT_FLOAT_EQ(2.25f, plot::ALGIP(1.5f, xa, ya, 3));

  // Four points of a cubic: the cubic itself, anywhere.
  auto cubic = [](double x) { return 0.3 - 0.02 * x + 0.004 * x * x - 0.0001 * x * x * x; };
  const float xs[] = {10, 15, 20, 25};
  float ys[4];
  for (int i = 0; i < 4; ++i) ys[i] = static_cast<float>(cubic(xs[i]));
  for (float x : {10.0f, 12.5f, 17.0f, 21.5f, 25.0f}) {
    EXPECT_NEAR(cubic(x), plot::ALGIP(x, xs, ys, 4), 2e-6) << x;
  }
  // One point: the constant.
  EXPECT_FLOAT_EQ(ys[0], plot::ALGIP(3.0f, xs, ys, 1));

  const float same[] = {0, 1, 1};
  EXPECT_THROW(plot::ALGIP(0.5f, same, ya, 3), io::Error);
}

// ---------------------------------------------------------------------------
// Curves

TEST_F(PolarTest, StraightCurveScalesAndClosing) {
  // Levels at PMAX (rim), 20 dB down (half radius) and 45 dB down (centre)
  // on the 40 dB scale; half radius on the power and field scales.
  struct Case {
    int it;
    float p[3];
  };
  const Case cases[] = {
      {1, {-2.0f, -22.0f, -47.0f}},
      {2, {-2.0f, -5.0103f, -1000.0f}},
      {3, {-2.0f, -8.0206f, -1000.0f}},
  };
  const double xc = 5.0, yc = 4.0, rad = 2.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.it);
    plot::reset_device_for_tests();
    plot::PLOTIF.PATINC = 0.0f;
    std::string p = open_plot("s" + std::to_string(c.it) + ".plt");
    plot::APATQ(0.0f, 180.0f, 90.0f, c.p, c.it, -2.0f, 1, 2.0f, 5.0f, 4.0f, 0.0f);
    auto ms = moves(drawn(p));
    // Three points and the final pen-up; half a turn is not closed.
    ASSERT_EQ(4u, ms.size());
    EXPECT_EQ('U', ms[0].pen);
    EXPECT_EQ('D', ms[1].pen);
    EXPECT_EQ('D', ms[2].pen);
    EXPECT_EQ('U', ms[3].pen);
    EXPECT_NEAR(xc + rad, ms[0].x, TOL);
    EXPECT_NEAR(yc, ms[0].y, TOL);
    EXPECT_NEAR(xc, ms[1].x, TOL);
    EXPECT_NEAR(yc + rad / 2, ms[1].y, 2e-3 + TOL);
    EXPECT_NEAR(xc, ms[2].x, TOL);
    EXPECT_NEAR(yc, ms[2].y, TOL);
    EXPECT_NEAR(ms[2].x, ms[3].x, 1e-9);
    EXPECT_NEAR(ms[2].y, ms[3].y, 1e-9);
  }
}

TEST_F(PolarTest, StraightCurveClosesAFullTurnEitherWay) {
  std::vector<float> level(360, 0.0f);
  struct Case {
    float th1, th2, dth;
    std::size_t samples;
    bool closed;
  };
  const Case cases[] = {
      {0, 359, 1, 360, true},
      {359, 0, -1, 360, true},
      {0, 270, 1, 271, false},
      {-90, 90, 1, 181, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.th2);
    plot::reset_device_for_tests();
    plot::PLOTIF.PATINC = 0.0f;
    std::string p = open_plot("q.plt");
    plot::APATQ(c.th1, c.th2, c.dth, level, 1, 0.0f, 1, 2.0f, 5.0f, 4.0f, 0.0f);
    auto ms = moves(drawn(p));
    ASSERT_EQ(c.samples + (c.closed ? 2 : 1), ms.size());
    const Move& last = ms[ms.size() - 2];
    if (c.closed) {
      // Back to the first sample, and lifted there.
      EXPECT_NEAR(ms[0].x, last.x, TOL);
      EXPECT_NEAR(ms[0].y, last.y, TOL);
    } else {
      EXPECT_NEAR(0.0, angle_diff(c.th2, angle_of(last, 5.0, 4.0)), 0.1);
    }
    EXPECT_EQ('U', ms.back().pen);
  }
}

// A pattern whose node samples lie on the rim and every other sample at the
// centre: drawn on the rim only if exactly the node samples are used.
std::vector<float> nodes_on_rim(std::size_t count, std::size_t skip) {
  std::vector<float> p(count, -40.0f);
  for (std::size_t i = 0; i < count; i += skip) p[i] = 0.0f;
  return p;
}

TEST_F(PolarTest, InterpolatedCurveNodesAndSubSteps) {
  struct Case {
    const char* what;
    float th1, th2, dth;
    int npat;
    std::size_t skip;    // samples per node
    double first, step;  // angles of the drawn points
    std::size_t points;  // interpolated points
    bool closed;
  };
  const Case cases[] = {
      {"0.5 solid", 0, 90, 0.5f, 1, 1, 0.5, 0.5, 180, false},
      {"0.5 dashed", 0, 90, 0.5f, 2, 2, 1.0, 1.0, 90, false},
      {"0.25 dashed", 0, 90, 0.25f, 3, 4, 1.0, 1.0, 90, false},
      {"5 solid", 0, 90, 5.0f, 1, 1, 0.5, 0.5, 180, false},
      {"5 dashed", 0, 90, 5.0f, 2, 1, 1.0, 1.0, 90, false},
      {"1 solid closed", 0, 359, 1.0f, 1, 1, 0.5, 0.5, 720, true},
      {"1 solid half", -90, 90, 1.0f, 1, 1, -89.5, 0.5, 360, false},
      // A decreasing dashed sweep keeps its direction in one-degree nodes.
      {"-0.5 dashed", 90, 0, -0.5f, 2, 2, 89.0, -1.0, 90, false},
  };
  const double xc = 5.1, yc = 4.0, rad = 3.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plot::reset_device_for_tests();
    // One record per point, whatever the pattern.
    plot::PLOTIF.PATINC = 0.0f;
    const auto n = static_cast<std::size_t>(std::fabs((c.th2 - c.th1) / c.dth)) + 1;
    std::vector<float> level = nodes_on_rim(n, c.skip);
    std::string p = open_plot("a.plt");
    plot::APPLP(c.th1, c.th2, c.dth, level, 1, 0.0f, c.npat, 3.0f, 5.1f, 4.0f, 0.0f);
    auto ms = moves(drawn(p));
    ASSERT_EQ(c.points + (c.closed ? 2 : 1), ms.size());
    for (std::size_t i = 0; i < c.points; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(rad, radius_of(ms[i], xc, yc), 2 * TOL);
      EXPECT_NEAR(0.0,
                  angle_diff(c.first + static_cast<double>(i) * c.step, angle_of(ms[i], xc, yc)),
                  0.06);
    }
    EXPECT_EQ('U', ms.front().pen);
    if (c.npat == 1) {
      for (std::size_t i = 1; i + 1 < ms.size(); ++i) EXPECT_EQ('D', ms[i].pen) << i;
    }
    if (c.closed) {
      // Closed on the start point at TH1 itself.
      const Move& s = ms[ms.size() - 2];
      EXPECT_EQ('D', s.pen);
      EXPECT_NEAR(xc + rad, s.x, TOL);
      EXPECT_NEAR(yc, s.y, TOL);
    }
    EXPECT_EQ('U', ms.back().pen);
    EXPECT_NEAR(ms[c.points - 1].x, ms.back().x, 1e-9);
    EXPECT_NEAR(ms[c.points - 1].y, ms.back().y, 1e-9);
  }
}

TEST_F(PolarTest, InterpolatedCurveFollowsTheCubicOfFourNeighbours) {
  // Radius fraction a cubic in angle, sampled every 5 degrees: the inner
  // intervals use four neighbouring samples, so they give the cubic itself;
  // the first and last use three, a quadratic, and are not checked.
  auto cubic = [](double t) {
    const double u = t / 90.0;
    return 0.2 + 0.9 * u - 0.6 * u * u + 0.3 * u * u * u;
  };
  std::vector<float> level;
  for (int k = 0; k <= 18; ++k) {
    level.push_back(static_cast<float>(40.0 * (cubic(5.0 * k) - 1.0)));
  }
  plot::PLOTIF.PATINC = 0.0f;
  std::string p = open_plot();
  plot::APPLP(0.0f, 90.0f, 5.0f, level, 1, 0.0f, 1, 3.75f, 5.1f, 4.0f, 0.0f);
  auto ms = moves(drawn(p));
  ASSERT_EQ(181u, ms.size());
  for (std::size_t i = 10; i < 170; ++i) {
    const double theta = 0.5 * static_cast<double>(i + 1);
    const double r = 3.75 * cubic(theta);
    EXPECT_NEAR(5.1 + r * std::cos(theta * PI / 180), ms[i].x, TOL) << theta;
    EXPECT_NEAR(4.0 + r * std::sin(theta * PI / 180), ms[i].y, TOL) << theta;
  }
}

TEST_F(PolarTest, ClosedCurveStartsFromNodeNAtItsOwnAngle) {
  // Last sample at the centre, all others on the rim. The first interval
  // takes node N at 359 degrees (not at -1), so near 0 degrees the curve is
  // the parabola through nodes 1 to 3 and stays on the rim; node N shifted
  // to -1 degree would pull the point at 0.5 degree out to 1.0625 R.
  std::vector<float> level(360, 0.0f);
  level.back() = -40.0f;
  plot::PLOTIF.PATINC = 0.0f;
  std::string p = open_plot();
  plot::APPLP(0.0f, 359.0f, 1.0f, level, 1, 0.0f, 1, 3.75f, 5.1f, 4.0f, 0.0f);
  auto ms = moves(drawn(p));
  ASSERT_EQ(722u, ms.size());
  EXPECT_NEAR(3.75, radius_of(ms[0], 5.1, 4.0), 2 * TOL);
  EXPECT_NEAR(3.75, radius_of(ms[1], 5.1, 4.0), 2 * TOL);
  // The drawn point at 359 degrees is the sample at the centre.
  EXPECT_NEAR(0.0, radius_of(ms[717], 5.1, 4.0), 2 * TOL);
}

TEST_F(PolarTest, CurvesRefuseGridsTheyCannotDraw) {
  std::vector<float> many(1442, 0.0f);
  open_plot();
  // 1441 nodes fit, 1442 do not.
  plot::PLOTIF.PATINC = 0.0f;
  EXPECT_NO_THROW(plot::APPLP(0.0f, 360.0f, 0.25f, many, 1, 0.0f, 1, 3.0f, 5.0f, 4.0f, 0.0f));
  EXPECT_THROW(plot::APPLP(0.0f, 360.25f, 0.25f, many, 1, 0.0f, 1, 3.0f, 5.0f, 4.0f, 0.0f),
               io::Error);
  // Three nodes round a full turn: node N coincides with node 3.
  EXPECT_THROW(plot::APPLP(0.0f, 240.0f, 120.0f, many, 1, 0.0f, 1, 3.0f, 5.0f, 4.0f, 0.0f),
               io::Error);
  // More samples asked for than given.
  std::vector<float> few(90, 0.0f);
  EXPECT_THROW(plot::APPLP(0.0f, 90.0f, 1.0f, few, 1, 0.0f, 1, 3.0f, 5.0f, 4.0f, 0.0f), io::Error);
  EXPECT_THROW(plot::APATQ(0.0f, 90.0f, 1.0f, few, 1, 0.0f, 1, 3.0f, 5.0f, 4.0f, 0.0f), io::Error);
  // No spacing.
  EXPECT_THROW(plot::APPLP(0.0f, 90.0f, 0.0f, many, 1, 0.0f, 1, 3.0f, 5.0f, 4.0f, 0.0f), io::Error);
  EXPECT_THROW(plot::APATQ(0.0f, 90.0f, NAN, many, 1, 0.0f, 1, 3.0f, 5.0f, 4.0f, 0.0f), io::Error);
}

// ---------------------------------------------------------------------------
// Charts

TEST_F(PolarTest, CircleEndsOnItsStartPoint) {
  plot::PLOTIF.PATINC = 0.0f;
  std::string p = open_plot();
  plot::CIRCL(5.1f, 4.0f, 3.75f, 1);
  auto recs = drawn(p);
  ASSERT_EQ(181u, recs.size());
  EXPECT_EQ("PU;PA", recs.front().substr(0, 5));
  EXPECT_EQ("PD;PA", recs.back().substr(0, 5));
  EXPECT_EQ(recs.front().substr(5), recs.back().substr(5));
}

TEST_F(PolarTest, PlainChartHasFourDiametersAndFourRings) {
  plot::PLOTIF.PATINC = 0.0f;
  std::string p = open_plot();
  plot::CHART(5.0f, 4.0f, 2.0f);
  auto ms = moves(drawn(p));
  ASSERT_EQ(8u + 4u * 181u, ms.size());
  for (int k = 0; k < 4; ++k) {
    const double a = 45.0 * k * PI / 180;
    EXPECT_NEAR(5.0 + 2 * std::cos(a), ms[2 * k].x, TOL);
    EXPECT_NEAR(4.0 - 2 * std::sin(a), ms[2 * k + 1].y, TOL);
  }
  const double radii[] = {2.0, 1.5, 1.0, 0.5};
  for (int ring = 0; ring < 4; ++ring) {
    for (int j = 0; j < 181; ++j) {
      EXPECT_NEAR(radii[ring], radius_of(ms[8 + 181 * ring + j], 5.0, 4.0), 2 * TOL);
    }
  }
}

// Spokes of the R = 3.75 chart about (5.1, 4.0): pen up at R/8, down at R,
// every 15 degrees from `first`.
void expect_spokes(const std::vector<Move>& ms, int count, double first) {
  for (int k = 0; k < count; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ('U', ms[2 * k].pen);
    EXPECT_NEAR(0.46875, radius_of(ms[2 * k], 5.1, 4.0), TOL);
    EXPECT_EQ('D', ms[2 * k + 1].pen);
    EXPECT_NEAR(3.75, radius_of(ms[2 * k + 1], 5.1, 4.0), TOL);
    EXPECT_NEAR(0.0, angle_diff(first + 15.0 * k, angle_of(ms[2 * k + 1], 5.1, 4.0)), 0.05);
  }
}

TEST_F(PolarTest, FullChartSpokesRingsTicksAndLabels) {
  const double xc = 5.1, yc = 4.0, R = 3.75;
  std::string p = open_plot();
  plot::SACHART(5.1f, 4.0f, 3.75f);
  auto recs = drawn(p);
  const std::size_t rings = 8 + 360 + 360 + 180 + 180 + 120 + 120 + 90 + 90;
  const std::size_t lines = 48 + rings + 361 + 8;
  ASSERT_EQ(lines + 2 + 2 * 24 + 2 * 3 + 1, recs.size());
  auto ms = moves(std::vector<std::string>(recs.begin(), recs.begin() + lines));

  expect_spokes(ms, 24, 0.0);
  std::size_t at = 48;
  for (int k = 1; k <= 8; ++k) {
    const double rr = R - (k - 1) * R / 8;
    const std::size_t count = std::vector<std::size_t>{360, 360, 180, 180, 120, 120, 90, 90}[k - 1];
    EXPECT_EQ('U', ms[at].pen);
    for (std::size_t j = 0; j <= count; ++j) {
      EXPECT_NEAR(rr, radius_of(ms[at + j], xc, yc), 2 * TOL) << "ring " << k;
    }
    // Each ring comes back to its start, within the plotter unit that the
    // single-precision full turn leaves.
    EXPECT_LE(std::abs(ms[at].x - ms[at + count].x), 1) << "ring " << k;
    EXPECT_LE(std::abs(ms[at].y - ms[at + count].y), 1) << "ring " << k;
    at += count + 1;
  }
  // Tick ring at 37R/40: one-degree dashes.
  EXPECT_EQ('U', ms[at].pen);
  for (int j = 0; j <= 360; ++j) {
    EXPECT_NEAR(3.46875, radius_of(ms[at + j], xc, yc), 2 * TOL);
    if (j > 0) {
      EXPECT_EQ(j % 2 == 1 ? 'D' : 'U', ms[at + j].pen) << j;
    }
  }
  at += 361;
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(0.0, radius_of(ms[at + 2 * k], xc, yc), TOL);
    EXPECT_NEAR(0.46875, radius_of(ms[at + 2 * k + 1], xc, yc), TOL);
  }

  // Labels.
  EXPECT_EQ("SI 0.190, 0.250;", recs[lines]);
  EXPECT_EQ(" DI 0,-1;", recs[lines + 1]);
  std::vector<std::string> texts;
  for (int k = 0; k < 24; ++k) {
    const std::string& lb = recs[lines + 2 + 2 * k + 1];
    ASSERT_EQ("LB", lb.substr(0, 2));
    ASSERT_EQ("\x03;", lb.substr(lb.size() - 2));
    texts.push_back(lb.substr(2, lb.size() - 4));
  }
  const std::vector<std::string> want = {
      "-165", "-150", "-135", "-120", "-105", "-90", "-75", "-60", "-45", "-30", "-15", " 0",
      "15",   "30",   "45",   "60",   "75",   "90",  "105", "120", "135", "150", "165", "180"};
  EXPECT_EQ(want, texts);

  // The label at 0 degrees: radius R + 0.68 h, moved by -h/4 and +(W-0.18) w.
  Move zero;
  ASSERT_TRUE(parse_move(recs[lines + 2 + 2 * 11], zero));
  EXPECT_EQ("LB 0\x03;", recs[lines + 2 + 2 * 11 + 1]);
  EXPECT_NEAR(xc + R + 0.68 * 0.15 - 0.25 * 0.15, zero.x, TOL);
  EXPECT_NEAR(yc + (1.18 - 0.18) * 0.114, zero.y, TOL);
  // At 45 degrees the label corner clears the rim.
  Move l45;
  ASSERT_TRUE(parse_move(recs[lines + 2 + 2 * 14], l45));
  {
    const double s = std::sqrt(0.5), c = std::sqrt(0.5);
    const double qy = 1.18 * 0.114, qx = 0.68 * 0.15;
    const double b = qx * c + qy * s;
    const double rl = b + std::sqrt(R * R - qx * qx - qy * qy - b * b);
    EXPECT_NEAR(xc + rl * c - 0.25 * 0.15, l45.x, TOL);
    EXPECT_NEAR(yc + rl * s + (1.18 - 0.18) * 0.114, l45.y, TOL);
  }
  // Ring labels 10, 20, 30 dB down.
  for (int k = 1; k <= 3; ++k) {
    Move m;
    ASSERT_TRUE(parse_move(recs[lines + 2 + 48 + 2 * (k - 1)], m));
    EXPECT_NEAR(xc + (4 - k) * R / 4 + 0.1 * 0.15, m.x, TOL);
    EXPECT_NEAR(yc + 0.8 * 0.114, m.y, TOL);
    EXPECT_EQ("LB" + std::to_string(10 * k) + "\x03;", recs[lines + 2 + 48 + 2 * (k - 1) + 1]);
  }
  EXPECT_EQ("SI 0.190, 0.250;", recs.back());
}

TEST_F(PolarTest, LabelsRestoreTheSizeButLeaveTheDirectionTurned) {
  plot::LTSIZE(0.076f, 0.1f);
  std::string p = open_plot();
  plot::POCLAB(3.75f, 5.1f, 4.0f, 90.0f);
  EXPECT_FLOAT_EQ(0.076f, plot::PLOTIF.CHWID);
  EXPECT_FLOAT_EQ(0.1f, plot::PLOTIF.CHHGT);
  auto recs = drawn(p);
  // Four angle labels at -165, -75, 15, 105, then the three ring labels.
  ASSERT_EQ(2u + 2 * 4 + 2 * 3 + 1, recs.size());
  EXPECT_EQ("SI 0.190, 0.250;", recs.front());
  EXPECT_EQ(" DI 0,-1;", recs[1]);
  EXPECT_EQ("LB-165\x03;", recs[3]);
  EXPECT_EQ("LB-75\x03;", recs[5]);
  EXPECT_EQ("LB15\x03;", recs[7]);
  EXPECT_EQ("LB105\x03;", recs[9]);
  EXPECT_EQ("SI 0.127, 0.167;", recs.back());
  int si = 0, di = 0;
  for (const auto& r : recs) {
    si += r.rfind("SI", 0) == 0;
    di += r.find("DI") != std::string::npos;
  }
  EXPECT_EQ(2, si);
  EXPECT_EQ(1, di);
}

TEST_F(PolarTest, LabelsOfATinyChartSitOutsideTheRim) {
  // R = 0.2 is too small for the clearance formula: the labels off the axes
  // go out from the rim by their clearance along their own direction.
  std::string p = open_plot();
  plot::POCLAB(0.2f, 5.0f, 4.0f, 15.0f);
  auto recs = drawn(p);
  ASSERT_EQ(2u + 2 * 24 + 2 * 3 + 1, recs.size());
  for (int k = 0; k < 24; ++k) {
    const double a = (15.0 * k - 165.0) * PI / 180;
    const double s = std::sin(a), c = std::cos(a);
    double w = (k >= 11 && k <= 17) ? 1.18 : 1.68;
    double rl;
    if (std::fabs(s) <= 0.0874) {
      rl = 0.2 + 0.68 * 0.15;
    } else if (std::fabs(c) <= 0.0874) {
      rl = 0.2 + w * 0.114;
    } else {
      rl = 0.2 + 0.68 * 0.15 * std::fabs(c) + w * 0.114 * std::fabs(s);
    }
    Move m;
    ASSERT_TRUE(parse_move(recs[2 + 2 * k], m)) << recs[2 + 2 * k];
    EXPECT_NEAR(5.0 + rl * c - 0.25 * 0.15, m.x, TOL) << k;
    EXPECT_NEAR(4.0 + rl * s + (w - 0.18) * 0.114, m.y, TOL) << k;
  }
}

TEST_F(PolarTest, HalfChart) {
  const double xc = 5.1, yc = 4.0;
  std::string p = open_plot();
  plot::SACHARH(5.1f, 4.0f, 3.75f);
  auto recs = drawn(p);
  const std::size_t arcs = 8 + 180 + 180 + 90 + 90 + 60 + 60 + 45 + 45;
  const std::size_t lines = 26 + arcs + 181 + 6;
  ASSERT_EQ(lines + 2 + 2 * 13 + 2 * 3 + 1, recs.size());
  auto ms = moves(std::vector<std::string>(recs.begin(), recs.begin() + lines));
  expect_spokes(ms, 13, -90.0);
  // Every arc and the tick arc stay on the right half and run -90 to 90.
  for (std::size_t i = 26; i < 26 + arcs + 181; ++i) {
    EXPECT_GE(ms[i].x, xc - TOL) << i;
  }
  EXPECT_NEAR(-90.0, angle_of(ms[26], xc, yc), 0.05);
  EXPECT_NEAR(90.0, angle_of(ms[26 + 180], xc, yc), 0.05);
  EXPECT_NEAR(3.46875, radius_of(ms[26 + arcs], xc, yc), TOL);
  std::vector<std::string> texts;
  for (int k = 0; k < 13; ++k) {
    const std::string& lb = recs[lines + 3 + 2 * k];
    texts.push_back(lb.substr(2, lb.size() - 4));
  }
  const std::vector<std::string> want = {"-90", "-75", "-60", "-45", "-30", "-15", " 0",
                                         "15",  "30",  "45",  "60",  "75",  "90"};
  EXPECT_EQ(want, texts);
}

// ---------------------------------------------------------------------------
// Dialogues

// Short dipole in the plane of its axis: field ~ sin(theta), in dB, every
// degree from 0 to 359 (a closed curve).
std::vector<float> short_dipole() {
  std::vector<float> p;
  for (int k = 0; k < 360; ++k) {
    const double f = std::fabs(std::sin(k * PI / 180));
    p.push_back(static_cast<float>(f > 1e-3 ? 20 * std::log10(f) : -60.0));
  }
  return p;
}

std::size_t count_of(const std::vector<std::string>& recs, const std::string& r) {
  std::size_t n = 0;
  for (const auto& x : recs) n += x == r;
  return n;
}

// Index of the first record equal to r at or after `from`.
std::size_t find_record(const std::vector<std::string>& recs, const std::string& r,
                        std::size_t from = 0) {
  for (std::size_t i = from; i < recs.size(); ++i) {
    if (recs[i] == r) return i;
  }
  return recs.size();
}

TEST_F(PolarTest, FullChartDialogueNewSameAndNewAgain) {
  const std::string f1 = path("dip1.plt"), f2 = path("dip2.plt");
  parameters(f1 + "\n1\n2\ny\n2, 3\nn\n" + f2 + "\n4\n5\n");
  auto p = short_dipole();
  int idev = 0;
  plot::PPATP(0.0f, 359.0f, 1.0f, p, 0.0f, idev, io::PARAMETER_FILE);
  EXPECT_EQ(2, idev);
  EXPECT_FLOAT_EQ(0.0f, plot::PLOTIF.PATINC);
  plot::PPATP(0.0f, 359.0f, 1.0f, p, 0.0f, idev, io::PARAMETER_FILE);
  EXPECT_FLOAT_EQ(0.05f, plot::PLOTIF.PATINC);
  plot::PPATP(0.0f, 359.0f, 1.0f, p, 0.0f, idev, io::PARAMETER_FILE);
  EXPECT_FLOAT_EQ(0.05f, plot::PLOTIF.PATINC);
  io::close(io::PLOT_FILE);

  const std::string want_console = " Enter Plot File Name " + io::text(f1, 40) + "\n" +
                                   " Enter Plot Pattern  1\n"
                                   " Enter pen number  2\n"
                                   " Plot on same page? y                   \n"
                                   " Enter Plot Pattern, Pen Number  2 3\n"
                                   " Plot on same page? n                   \n"
                                   " Enter Plot File Name " +
                                   io::text(f2, 40) + "\n" +
                                   " Enter Plot Pattern  4\n"
                                   " Enter pen number  5\n";
  EXPECT_EQ(crlf(want_console), console_.str());

  auto r1 = records(f1);
  ASSERT_GE(r1.size(), 3u);
  EXPECT_EQ("IN;", r1[0]);
  EXPECT_EQ("SP1;", r1[1]);
  EXPECT_EQ(1u, count_of(r1, "IN;"));
  // Chart, then pen 2 and the solid curve: one move per interpolated point
  // (720 half-degree steps), the closing move and the pen-up.
  const std::size_t pen2 = find_record(r1, "SP2;");
  const std::size_t pen3 = find_record(r1, "SP3;");
  ASSERT_LT(pen2, r1.size());
  ASSERT_LT(pen3, r1.size());
  EXPECT_EQ(pen2 + 1 + 722, pen3);
  // The second pattern, dashed in 0.05-inch steps, on the same chart: a
  // pen-up start, then both pens.
  auto dashed = moves(std::vector<std::string>(r1.begin() + pen3 + 1, r1.end()));
  EXPECT_GT(dashed.size(), 100u);
  EXPECT_EQ('U', dashed.front().pen);
  std::size_t ups = 0;
  for (const auto& m : dashed) ups += m.pen == 'U';
  EXPECT_GT(ups, 10u);

  auto r2 = records(f2);
  ASSERT_GE(r2.size(), 2u);
  EXPECT_EQ("IN;", r2[0]);
  EXPECT_EQ("SP1;", r2[1]);
  EXPECT_LT(find_record(r2, "SP5;"), r2.size());
}

TEST_F(PolarTest, HalfChartDialogueUsesItsOwnStepAndOpenedFlag) {
  const std::string f1 = path("h1.plt"), f2 = path("h2.plt");
  parameters(f1 + "\n2, 0.1\n3\n1\n1 2\n0\n" + f2 + "\n1 0\n4\n");
  std::vector<float> p(181, 0.0f);
  int idev = 0;
  plot::PPATH(-90.0f, 90.0f, 1.0f, p, 0.0f, idev, io::PARAMETER_FILE);
  EXPECT_EQ(2, plot::PLOTCC.KPOPEN);
  EXPECT_FLOAT_EQ(0.1f, plot::PLOTIF.PATINC);
  plot::PPATH(-90.0f, 90.0f, 1.0f, p, 0.0f, idev, io::PARAMETER_FILE);
  EXPECT_FLOAT_EQ(0.1f, plot::PLOTIF.PATINC);  // not changed on the same chart
  plot::PPATH(-90.0f, 90.0f, 1.0f, p, 0.0f, idev, io::PARAMETER_FILE);
  EXPECT_FLOAT_EQ(0.0f, plot::PLOTIF.PATINC);
  io::close(io::PLOT_FILE);

  const std::string want_console = " Enter Plot File Name " + io::text(f1, 40) + "\n" +
                                   " Enter Plot Pattern, Plotter Incr (in.)  2 " +
                                   io::free_real(0.1f) + "\n" +
                                   " Enter pen number  3\n"
                                   " Enter 1 for Same Coordinates  1\n"
                                   " Enter Plot Pattern, Pen Number  1 2\n"
                                   " Enter 1 for Same Coordinates  0\n"
                                   " Enter Plot File Name " +
                                   io::text(f2, 40) + "\n" +
                                   " Enter Plot Pattern, Plotter Incr (in.)  1 0.0\n"
                                   " Enter pen number  4\n";
  EXPECT_EQ(crlf(want_console), console_.str());

  auto r1 = records(f1);
  EXPECT_EQ(1u, count_of(r1, "IN;"));
  const std::size_t pen3 = find_record(r1, "SP3;");
  const std::size_t pen2 = find_record(r1, "SP2;", pen3);
  ASSERT_LT(pen2, r1.size());
  // Same-chart pattern 1 with the kept 0.1-inch step: the rim arc of 3.75 in
  // from -89.5 to 90 degrees in steps of 0.1 inch, a pen-up at each end.
  auto second = moves(std::vector<std::string>(r1.begin() + pen2 + 1, r1.end()));
  const double arc = 3.75 * 179.5 * PI / 180.0;
  EXPECT_NEAR(arc / 0.1 + 2, static_cast<double>(second.size()), 3.0);
  auto r2 = records(f2);
  ASSERT_FALSE(r2.empty());
  EXPECT_EQ("IN;", r2[0]);
  EXPECT_LT(find_record(r2, "SP4;"), r2.size());
  // Half chart: 13 angle labels.
  std::size_t labels = 0;
  for (const auto& r : r2) labels += r.rfind("LB", 0) == 0;
  EXPECT_EQ(13u + 3u, labels);
}

TEST_F(PolarTest, HalfChartDialogueOnStream500AsksOnlyForTheName) {
  const std::string f1 = path("q500.plt");
  std::string par = dir_ + "/s500.par";
  testsupport::write_file(par, f1 + "\n1 0\n2\n");
  io::open_input(500, par);
  std::vector<float> p(181, 0.0f);
  int idev = 0;
  plot::PPATH(-90.0f, 90.0f, 1.0f, p, 0.0f, idev, 500);
  EXPECT_EQ(" Enter Plot File Name ", console_.str());
  io::close(io::PLOT_FILE);
  EXPECT_LT(find_record(records(f1), "SP2;"), records(f1).size());
}

TEST_F(PolarTest, StraightDialogueDevicesAndSameCoordinates) {
  const std::string f1 = path("s1.plt"), f2 = path("s2.plt");
  auto p = short_dipole();
  // Another device before any name: refused before anything is asked.
  int idev = 3;
  EXPECT_THROW(plot::PPATQ(0.0f, 359.0f, 1.0f, p, 0.0f, idev, io::PARAMETER_FILE), io::Error);
  EXPECT_EQ("", console_.str());
  EXPECT_FALSE(io::is_open(io::PLOT_FILE));

  parameters(f1 + "\n3\n2\ny\n1 4\nn\n" + f2 + "\n5\n6\nn\n7\n8\n");
  idev = 2;
  plot::PPATQ(0.0f, 359.0f, 1.0f, p, 0.0f, idev, io::PARAMETER_FILE);
  EXPECT_FLOAT_EQ(0.05f, plot::PLOTIF.PATINC);
  plot::PPATQ(0.0f, 359.0f, 1.0f, p, 0.0f, idev, io::PARAMETER_FILE);
  EXPECT_FLOAT_EQ(0.0f, plot::PLOTIF.PATINC);
  plot::PPATQ(0.0f, 359.0f, 1.0f, p, 0.0f, idev, io::PARAMETER_FILE);
  // A new chart on device 3 asks no name and reopens the one kept.
  idev = 3;
  plot::PPATQ(0.0f, 359.0f, 1.0f, p, 0.0f, idev, io::PARAMETER_FILE);
  io::close(io::PLOT_FILE);
  const std::string want_console = " Enter Plot File Name " + io::text(f1, 40) + "\n" +
                                   " Enter Plot Pattern  3\n"
                                   " Enter pen number  2\n"
                                   " Same Coordinates? y                   \n"
                                   " Enter Plot Pattern, Pen Number  1 4\n"
                                   " Same Coordinates? n                   \n"
                                   " Enter Plot File Name " +
                                   io::text(f2, 40) + "\n" +
                                   " Enter Plot Pattern  5\n"
                                   " Enter pen number  6\n"
                                   " Same Coordinates? n                   \n"
                                   " Enter Plot Pattern  7\n"
                                   " Enter pen number  8\n";
  EXPECT_EQ(crlf(want_console), console_.str());
  // The first file: one chart, pen 2 and pattern 3 in 0.05-inch steps (dash
  // of two steps, gap of one), then pen 4 and pattern 1 on the same chart
  // with no new "IN;": 360 samples, the closing move and the pen-up.
  auto r1 = records(f1);
  EXPECT_EQ(1u, count_of(r1, "IN;"));
  const std::size_t pen2 = find_record(r1, "SP2;");
  const std::size_t pen4 = find_record(r1, "SP4;");
  ASSERT_LT(pen2, pen4);
  ASSERT_LT(pen4, r1.size());
  auto dashed = moves(std::vector<std::string>(r1.begin() + pen2 + 1, r1.begin() + pen4));
  ASSERT_GT(dashed.size(), 100u);
  for (std::size_t i = 1; i + 1 < dashed.size(); ++i) {
    EXPECT_EQ((i - 1) % 3 == 2 ? 'U' : 'D', dashed[i].pen) << i;
  }
  EXPECT_EQ(pen4 + 1 + 362, r1.size());
  // The second file was written again from its start by the last call.
  auto r2 = records(f2);
  EXPECT_EQ(1u, count_of(r2, "IN;"));
  EXPECT_EQ(r2.size(), find_record(r2, "SP6;"));
  EXPECT_LT(find_record(r2, "SP8;"), r2.size());
}

TEST_F(PolarTest, StraightDialogueWithScreenDeviceStops) {
  parameters("3\n2\n");
  int idev = 1;
  auto p = short_dipole();
  EXPECT_THROW(plot::PPATQ(0.0f, 359.0f, 1.0f, p, 0.0f, idev, io::PARAMETER_FILE), io::OrderlyStop);
  EXPECT_EQ(crlf(" Enter Plot Pattern  3\n Enter pen number  2\n  VGA NOT SUPPORTED \n"),
            console_.str());
}

TEST_F(PolarTest, PlotWithoutDialogue) {
  std::vector<float> p(360, 0.0f);
  EXPECT_THROW(plot::PPATR(0.0f, 359.0f, 1.0f, p, 0.0f, 1, 2, 1), io::Error);
  plot::PLOTIF.PATINC = 0.0f;
  std::string f = open_plot();
  plot::PPATR(0.0f, 359.0f, 1.0f, p, 0.0f, 1, 2, 1);
  plot::PPATR(0.0f, 359.0f, 1.0f, p, 0.0f, 1, 3, 0);
  EXPECT_FLOAT_EQ(0.0f, plot::PLOTIF.PATINC);
  auto recs = drawn(f);
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ("SP1;", recs.front());
  const std::size_t pen2 = find_record(recs, "SP2;");
  const std::size_t pen3 = find_record(recs, "SP3;");
  // 360 samples, the closing move and the pen-up each.
  EXPECT_EQ(pen2 + 1 + 362, pen3);
  EXPECT_EQ(pen3 + 1 + 362, recs.size());
  for (std::size_t i = pen3 + 1; i < recs.size(); ++i) {
    Move m;
    ASSERT_TRUE(parse_move(recs[i], m));
    EXPECT_NEAR(3.75, radius_of(m, 5.1, 4.0), 2 * TOL);
  }
}

TEST_F(PolarTest, PatternPlotFilesAreReadByHp2xx) {
  const std::string f1 = path("full.plt"), f2 = path("half.plt");
  parameters(f1 + "\n1\n2\ny\n3 3\n" + f2 + "\n2, 0.05\n2\n");
  auto p = short_dipole();
  // Half-wave dipole: cos(pi/2 cos t) / sin t.
  std::vector<float> hw;
  for (int k = 0; k < 360; ++k) {
    const double t = k * PI / 180;
    const double s = std::sin(t);
    const double f = std::fabs(s) > 1e-6 ? std::fabs(std::cos(PI / 2 * std::cos(t)) / s) : 0.0;
    hw.push_back(static_cast<float>(f > 1e-3 ? 20 * std::log10(f) : -60.0));
  }
  int idev = 0;
  plot::PPATP(0.0f, 359.0f, 1.0f, p, 0.0f, idev, io::PARAMETER_FILE);
  plot::PPATP(0.0f, 359.0f, 1.0f, hw, 0.0f, idev, io::PARAMETER_FILE);
  std::vector<float> half(p.begin(), p.begin() + 181);
  plot::PPATH(-90.0f, 90.0f, 1.0f, half, 0.0f, idev, io::PARAMETER_FILE);
  io::close(io::PLOT_FILE);
  EXPECT_HP2XX_ACCEPTS(f1);
  EXPECT_HP2XX_ACCEPTS(f2);
}

}  // namespace
