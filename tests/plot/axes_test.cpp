// Frame and grid, axis ticks and tick labels: what is drawn, where, and the
// 100-line and 100-label limits.

#include "plot/axes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "io/io.h"
#include "plot/state.h"
#include "plot_files.h"
#include "tests/support/e2e.h"

namespace {

using plottest::Move;
using plottest::plotter;

// Frame from (1, 1) to (9, 6) inches, solid lines one record per point.
class AxesTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = plottest::start_page(console_, "axes"); }
  void TearDown() override {
    plottest::expect_hp2xx_reads_all();
    io::reset();
  }

  static void map(float xs, float xe, float ys, float ye) {
    auto& p = plot::PLOTIF;
    p.XAXMIN = xs;
    p.YAXMIN = ys;
    p.XPERU = (p.XFRMAX - p.XFRMIN) / (xe - xs);
    p.YPERU = (p.YFRMAX - p.YFRMIN) / (ye - ys);
  }

  // Records written after "IN;".
  std::vector<std::string> records() { return plottest::page_records(path_); }
  std::vector<Move> moves() { return plottest::moves_of(records()); }

  static void expect_at(const Move& m, char pen, double x, double y) {
    EXPECT_EQ(pen, m.pen);
    EXPECT_NEAR(plotter(x), m.x, 1) << "x " << x;
    EXPECT_NEAR(plotter(y), m.y, 1) << "y " << y;
  }

  std::ostringstream console_;
  std::string path_;
};

// Grid lines found among the moves after the frame: a vertical line is a
// pen-up move on the top edge and a pen-down move below it.
struct GridCount {
  int vertical = 0, horizontal = 0;
};
GridCount count_grid(const std::vector<Move>& m) {
  GridCount g;
  for (std::size_t i = 5; i + 1 < m.size(); i += 2) {
    if (m[i].pen != 'U' || m[i + 1].pen != 'D') break;
    if (m[i].x == m[i + 1].x)
      ++g.vertical;
    else if (m[i].y == m[i + 1].y)
      ++g.horizontal;
  }
  return g;
}

TEST_F(AxesTest, GridHasAFrameAndALineAtEveryIncrement) {
  map(0, 10, 0, 5);  // 0.8 in per x unit, 1 in per y unit
  plot::GRIDL(2, 1, 0, 0, 10, 5, 1);
  auto m = moves();
  ASSERT_EQ(26u, m.size());
  const double frame[][2] = {{1, 1}, {9, 1}, {9, 6}, {1, 6}, {1, 1}};
  for (int i = 0; i < 5; ++i) expect_at(m[i], i == 0 ? 'U' : 'D', frame[i][0], frame[i][1]);
  // Lines at 2, 4, 6, 8 and 10 (the last over the frame edge); none at 0.
  for (int k = 1; k <= 5; ++k) {
    const double x = 1 + 0.8 * 2 * k;
    expect_at(m[5 + 2 * (k - 1)], 'U', x, 6);
    expect_at(m[6 + 2 * (k - 1)], 'D', x, 1);
  }
  for (int k = 1; k <= 5; ++k) {
    expect_at(m[15 + 2 * (k - 1)], 'U', 9, 1 + k);
    expect_at(m[16 + 2 * (k - 1)], 'D', 1, 1 + k);
  }
  expect_at(m[25], 'U', 9, 6);  // back to the right end of the last line
  EXPECT_EQ("", console_.str());
}

TEST_F(AxesTest, GridLineLimit) {
  struct Case {
    float xinc, xstop, yinc, ystop;
    int vertical, horizontal;
    bool message;
  };
  const Case cases[] = {
      {1, 99, 1, 5, 99, 5, false},    // 99 lines: all drawn
      {1, 100, 1, 5, 100, 0, true},   // exactly 100: drawn, then the message
      {0, 10, 1, 5, 100, 0, true},    // zero increment runs into the limit
      {-1, 10, 1, 5, 0, 5, false},    // wrong sign: no vertical lines
      {2, 10, 1, 100, 5, 100, true},  // the limit on the horizontal lines
  };
  for (const auto& c : cases) {
    console_.str("");
    path_ = plottest::open_plot("grid");
    map(0, c.xstop, 0, c.ystop);
    plot::GRIDL(c.xinc, c.yinc, 0, 0, c.xstop, c.ystop, 1);
    auto m = moves();
    GridCount g = count_grid(m);
    EXPECT_EQ(c.vertical, g.vertical) << "x increment " << c.xinc << " stop " << c.xstop;
    EXPECT_EQ(c.horizontal, g.horizontal) << "y stop " << c.ystop;
    EXPECT_EQ(c.message ? " Grid Error: more than 100 lines\r\n" : "", console_.str());
    // The closing pen-up move comes only after a completed set of
    // horizontal lines.
    const std::size_t lines = 5 + 2 * static_cast<std::size_t>(g.vertical + g.horizontal);
    EXPECT_EQ(lines + (c.message || g.horizontal == 0 ? 0 : 1), m.size());
  }
}

TEST_F(AxesTest, GridOfAReversedAxisLiesAsForAnAscendingOne) {
  map(0, 10, 0, 5);
  plot::GRIDL(2, 1, 0, 0, 10, 5, 1);
  auto up = moves();
  path_ = plottest::open_plot("grid-rev");
  map(10, 0, 0, 5);
  plot::GRIDL(-2, 1, 10, 0, 0, 5, 1);  // lines at 8, 6, 4, 2 and 0
  auto rev = moves();
  ASSERT_EQ(up.size(), rev.size());
  for (std::size_t i = 0; i < up.size(); ++i) {
    EXPECT_EQ(up[i].pen, rev[i].pen);
    EXPECT_NEAR(up[i].x, rev[i].x, 1) << i;
    EXPECT_EQ(up[i].y, rev[i].y) << i;
  }
}

// Ticks of an X axis drawn by XSCALE, by length: major 0.2 in, minor 0.1 in.
struct Ticks {
  std::vector<int> major, minor;  // plotter x of each tick
};
Ticks x_ticks(const std::vector<Move>& m) {
  Ticks t;
  for (std::size_t i = 2; i + 1 < m.size(); i += 2) {
    if (m[i].pen != 'U' || m[i + 1].pen != 'D') break;
    if (m[i + 1].y == plotter(1.2))
      t.major.push_back(m[i + 1].x);
    else if (m[i + 1].y == plotter(1.1))
      t.minor.push_back(m[i + 1].x);
  }
  return t;
}

TEST_F(AxesTest, MajorAndMinorTicksFollowTheIncrement) {
  struct Case {
    float start, inc, stop;
    int majors, divisions;  // divisions of each major interval
  };
  const Case cases[] = {
      {0, 2, 10, 6, 4},    {0, 0.5f, 5, 11, 5},    {0, 1, 10, 11, 10},
      {0, 1.5f, 9, 7, 10}, {0, 2.5f, 10, 5, 5},    {0, 3, 9, 4, 6},
      {0, 3.5f, 7, 3, 7},  {0, 20, 100, 6, 4},     {0, 0.25f, 1, 5, 5},
      {0, 7, 21, 4, 7},    {0, 0.1f, 0.5f, 6, 10}, {10, -2, 0, 6, 4},  // reversed axis
      {0, 0, 10, 0, 1},                                                // zero increment: no ticks
      {0, -2, 10, 0, 1},                                               // wrong sign: no ticks
      {0, 4, 2, 1, 1},                                                 // one major tick only
  };
  for (const auto& c : cases) {
    path_ = plottest::open_plot("ticks");
    map(c.start, c.stop, 0, 5);
    plot::XSCALE(c.start, c.inc, c.stop);
    auto m = moves();
    ASSERT_GE(m.size(), 2u);
    expect_at(m[0], 'U', 1, 1);  // the axis line along the bottom edge
    expect_at(m[1], 'D', 9, 1);
    Ticks t = x_ticks(m);
    const std::string what = "increment " + std::to_string(c.inc);
    ASSERT_EQ(static_cast<std::size_t>(c.majors), t.major.size()) << what;
    const int minors = c.majors >= 2 ? (c.majors - 1) * (c.divisions - 1) : 0;
    ASSERT_EQ(static_cast<std::size_t>(minors), t.minor.size()) << what;
    const double perunit = 8.0 / (c.stop - c.start);
    for (int i = 0; i < c.majors; ++i) {
      EXPECT_NEAR(plotter(1 + i * c.inc * perunit), t.major[i], 1) << what;
    }
    int k = 0;
    for (int i = 1; i < (c.majors - 1) * c.divisions; ++i) {
      if (i % c.divisions == 0) continue;
      EXPECT_NEAR(plotter(1 + i * c.inc / c.divisions * perunit), t.minor[k++], 1) << what;
    }
    // Ends with the pen lifted at the foot of the last tick.
    const std::size_t drawn = 2 + 2 * (t.major.size() + t.minor.size());
    if (c.majors == 0) {
      EXPECT_EQ(2u, m.size());
    } else {
      ASSERT_EQ(drawn + 1, m.size()) << what;
      EXPECT_EQ('U', m.back().pen);
      EXPECT_EQ(m[drawn - 1].x, m.back().x);
      EXPECT_EQ(plotter(1), m.back().y);
    }
  }
}

// The ticks stop like the grid lines: the start and 100 increments after it
// get major ticks, the minor ticks lie between them, and a console line
// says when the axis has more increments. (An increment of 1e-6 on a 0 to 3
// axis once wrote 50 million ticks.)
TEST_F(AxesTest, TickLimit) {
  struct Case {
    float start, inc, stop;
    int majors, divisions;
    bool message;
  };
  const Case cases[] = {
      {0, 1, 100, 101, 10, false},  // exactly 100 increments: all drawn
      {0, 1, 101, 101, 10, true},   // 101 increments
      {0, 1e-6f, 3, 101, 10, true}, {-5000060, 10, 0, 101, 10, true},  // a mistyped start
      {0, 2, 1000, 101, 4, true},
  };
  for (const auto& c : cases) {
    console_.str("");
    path_ = plottest::open_plot("tick-limit");
    map(c.start, c.stop, 0, 5);
    plot::XSCALE(c.start, c.inc, c.stop);
    const Ticks t = x_ticks(moves());
    const std::string what = std::to_string(c.start) + " " + std::to_string(c.inc);
    EXPECT_EQ(static_cast<std::size_t>(c.majors), t.major.size()) << what;
    EXPECT_EQ(static_cast<std::size_t>((c.majors - 1) * (c.divisions - 1)), t.minor.size()) << what;
    EXPECT_EQ(c.message ? " Tick Error: more than 100 increments on the X axis\r\n" : "",
              console_.str())
        << what;
  }
  console_.str("");
  path_ = plottest::open_plot("tick-limit-y");
  map(0, 10, 0, 3);
  plot::YSCALE(0, 1e-6f, 3);
  const auto m = moves();
  EXPECT_EQ(2u + 2 * (101 + 900) + 1, m.size());
  EXPECT_EQ(" Tick Error: more than 100 increments on the Y axis\r\n", console_.str());
}

TEST_F(AxesTest, YAxisTicksRunAlongTheLeftEdge) {
  map(0, 10, 0, 5);
  plot::YSCALE(0, 1, 5);  // 6 majors, 10 divisions
  auto m = moves();
  ASSERT_EQ(2u + 2 * (6 + 45) + 1, m.size());
  expect_at(m[0], 'U', 1, 6);
  expect_at(m[1], 'D', 1, 1);
  for (int i = 0; i < 6; ++i) {
    expect_at(m[2 + 2 * i], 'U', 1, 1 + i);
    expect_at(m[3 + 2 * i], 'D', 1.2, 1 + i);
  }
  expect_at(m[14], 'U', 1, 1.1);
  expect_at(m[15], 'D', 1.1, 1.1);
  expect_at(m.back(), 'U', 1, 5.9);  // foot of the last minor tick
}

// The label records of GRDLB: the text of each "LB" record.
std::vector<std::string> labels(const std::vector<std::string>& recs, std::size_t from,
                                std::size_t to) {
  std::vector<std::string> l;
  for (std::size_t i = from; i < to && i < recs.size(); ++i) {
    if (recs[i].rfind("LB", 0) == 0) l.push_back(recs[i].substr(2));
  }
  return l;
}

TEST_F(AxesTest, TickLabelsBelowTheXAxisAndUpTheYAxis) {
  map(0, 10, 0, 5);
  plot::GRDLB(2, 1, 0, 0, 10, 5, 1, 1);
  auto r = records();
  // X: six labels at 0 to 10, two integer columns, one decimal that drops.
  // Y: from 1 upwards, written upwards; then horizontal again and home.
  const std::vector<std::string> want_x = {" 0", " 2", " 4", " 6", " 8", "10"};
  const std::vector<std::string> want_y = {"1 ", "2 ", "3 ", "4 ", "5 "};
  ASSERT_EQ(3 * 6 + 1 + 3 * 5 + 2, r.size());
  for (std::size_t k = 0; k < 6; ++k) {
    auto mv = plottest::moves_of({r[3 * k]});
    ASSERT_EQ(1u, mv.size());
    // Centred on the tick: one cell of 0.114 in to the left, 1.1 heights down.
    expect_at(mv[0], 'U', 1 + 0.8 * 2 * k - 0.114, 1 - 1.1 * 0.15);
    EXPECT_EQ("LB" + want_x[k], r[3 * k + 1]);
    EXPECT_EQ(" \x03", r[3 * k + 2]);
  }
  EXPECT_EQ(" DI0.,1.", r[18]);
  for (std::size_t k = 0; k < 5; ++k) {
    auto mv = plottest::moves_of({r[19 + 3 * k]});
    ASSERT_EQ(1u, mv.size());
    expect_at(mv[0], 'U', 1 - 0.3 * 0.15, 1 + (k + 1) - 0.114 + 0.057);
    EXPECT_EQ("LB" + want_y[k], r[20 + 3 * k]);
    EXPECT_EQ(" \x03", r[21 + 3 * k]);
  }
  EXPECT_EQ(" DI1.,0.", r[34]);
  EXPECT_EQ("PU;PA     0,     0;", r[35]);
  EXPECT_EQ("", console_.str());
}

TEST_F(AxesTest, LabelDigitsAndDecimalsComeFromTheAxis) {
  struct Case {
    float start, inc, stop, mult;
    std::vector<std::string> x;
  };
  const Case cases[] = {
      {0, 0.5f, 2, 1, {"0 ", "0.5 ", "1 ", "1.5 ", "2 "}},   // 1 decimal
      {0, 1, 3, 1, {"0 ", "1 ", "2 ", "3 "}},                // decimal drops
      {0, 10, 50, 1, {" 0", "10", "20", "30", "40", "50"}},  // no decimals
      {0, 0.1f, 0.3f, 1, {"0 ", "0.1 ", "0.2 ", "0.3 "}},    // an end at 0
      {-4, 2, 4, 1, {"-4", "-2", "0 ", "2 ", "4 "}},
      {0, 0.02f, 0.1f, 100, {" 0", " 2", " 4", " 6", " 8", "10"}},  // multiplier
      {0, 2, 9, 1, {"0 ", "2 ", "4 ", "6 ", "8 "}},                 // stops short of 10
      {10, -2, 0, 1, {"10", " 8", " 6", " 4", " 2", " 0"}},         // reversed axis
  };
  for (const auto& c : cases) {
    path_ = plottest::open_plot("labels");
    map(c.start, c.stop, 0, 5);
    plot::GRDLB(c.inc, 1, c.start, 0, c.stop, 5, c.mult, 1);
    auto r = records();
    std::size_t di = 0;
    while (di < r.size() && r[di] != " DI0.,1.") ++di;
    EXPECT_EQ(c.x, labels(r, 0, di)) << "increment " << c.inc;
  }
}

TEST_F(AxesTest, ReversedAxisLabelsStandAtTheSamePlaces) {
  map(0, 10, 0, 5);
  plot::GRDLB(2, 1, 0, 0, 10, 5, 1, 1);
  auto up = plottest::moves_of(records());
  path_ = plottest::open_plot("labels-rev");
  map(10, 0, 0, 5);
  plot::GRDLB(-2, 1, 10, 0, 0, 5, 1, 1);
  auto rev = plottest::moves_of(records());
  ASSERT_EQ(up.size(), rev.size());
  for (std::size_t i = 0; i < up.size(); ++i) {
    EXPECT_NEAR(up[i].x, rev[i].x, 1) << i;
    EXPECT_EQ(up[i].y, rev[i].y) << i;
  }
}

TEST_F(AxesTest, LabelLimits) {
  struct Case {
    float xinc, xstop, yinc, ystop;
    std::size_t labels;
    const char* last_record;
    const char* console;
  };
  const Case cases[] = {
      // 201 X labels due: 101 written, then the message; no Y labels and no
      // change of direction.
      {0.5f, 100, 1, 5, 101, " \x03", " Number of X-axis labels exceeds 100\r\n"},
      // A zero increment runs into the limit with every label on the start.
      {0, 10, 1, 5, 101, " \x03", " Number of X-axis labels exceeds 100\r\n"},
      // 200 Y labels due: 100 written, horizontal text again, the message.
      {2, 10, 1, 200, 6 + 100, " DI1.,0.", " Number of Y-axis labels exceeds 100\r\n"},
      // Exactly 100 Y labels reach the limit too; 99 do not.
      {2, 10, 1, 100, 6 + 100, " DI1.,0.", " Number of Y-axis labels exceeds 100\r\n"},
      {2, 10, 1, 99, 6 + 99, "PU;PA     0,     0;", ""},
  };
  for (const auto& c : cases) {
    console_.str("");
    path_ = plottest::open_plot("labels");
    map(0, c.xstop, 0, c.ystop);
    plot::GRDLB(c.xinc, c.yinc, 0, 0, c.xstop, c.ystop, 1, 1);
    auto r = records();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(c.labels, labels(r, 0, r.size()).size()) << c.xinc << " " << c.ystop;
    EXPECT_EQ(c.last_record, r.back());
    EXPECT_EQ(c.console, console_.str());
    if (c.labels == 101) {
      for (const auto& rec : r) EXPECT_EQ(std::string::npos, rec.find("DI"));
    }
  }
}

TEST_F(AxesTest, GrafSetsTheMappingAndDrawsOnRequest) {
  plot::GRAF(0, 2, 10, 0, 1, 5, 1, 1, 1);
  EXPECT_EQ(0.8f, plot::PLOTIF.XPERU);
  EXPECT_EQ(1.0f, plot::PLOTIF.YPERU);
  EXPECT_EQ(0.0f, plot::PLOTIF.XAXMIN);
  auto with_axes = records();
  // Axes (two lines with ticks) and the labels.
  EXPECT_EQ(11u, labels(with_axes, 0, with_axes.size()).size());
  EXPECT_EQ(2u + 2 * (6 + 15) + 1 + 2u + 2 * (6 + 45) + 1 + 11u + 1u,
            plottest::moves_of(with_axes).size());

  path_ = plottest::open_plot("graf");
  plot::GRAF(5, -1, 1, 0, 1, 5, 0, 1, 1);  // no axes; a reversed x
  EXPECT_EQ(-2.0f, plot::PLOTIF.XPERU);
  EXPECT_EQ(5.0f, plot::PLOTIF.XAXMIN);
  auto labels_only = records();
  EXPECT_EQ(10u, labels(labels_only, 0, labels_only.size()).size());
  EXPECT_EQ(10u + 1u, plottest::moves_of(labels_only).size());

  // Tick labels go to the plot stream only.
  path_ = plottest::open_plot("graf-none");
  plot::PLOTIF.LUPLOT = 0;
  plot::GRAF(0, 2, 10, 0, 1, 5, 0, 1, 1);
  plot::GRDLB(2, 1, 0, 0, 10, 5, 1, 1);
  EXPECT_TRUE(records().empty());
}

}  // namespace
