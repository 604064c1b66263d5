// Spline traces: the natural cubic spline against an independent solution,
// and the moves RAPLC writes (steps, resampling, clamping, unusual data).

#include "plot/curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "io/io.h"
#include "plot/device.h"
#include "plot/state.h"
#include "plot_files.h"
#include "tests/support/e2e.h"

namespace {

using plottest::Move;

// Natural cubic spline by second-derivative moments, solved in double: a
// different formulation from the slope system under test.
struct MomentSpline {
  std::vector<double> x, y, m;

  MomentSpline(const std::vector<double>& xs, const std::vector<double>& ys) : x(xs), y(ys) {
    const std::size_t n = x.size();
    m.assign(n, 0.0);
    if (n < 3) return;
    std::vector<double> diag(n, 0.0), rhs(n, 0.0), off(n, 0.0);
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
      diag[i] = 2.0 * (h0 + h1);
      off[i] = h1;
      rhs[i] = 6.0 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
    }
    // Thomas algorithm on rows 1 .. n-2 (the moments at the ends are zero).
    for (std::size_t i = 2; i + 1 < n; ++i) {
      const double f = (x[i] - x[i - 1]) / diag[i - 1];
      diag[i] -= f * off[i - 1];
      rhs[i] -= f * rhs[i - 1];
    }
    for (std::size_t i = n - 2; i >= 1; --i) {
      m[i] = (rhs[i] - (i + 2 < n ? off[i] * m[i + 1] : 0.0)) / diag[i];
    }
  }

  double operator()(double u) const {
    std::size_t i = 0;
    while (i + 2 < x.size() && u > x[i + 1]) ++i;
    const double h = x[i + 1] - x[i], a = x[i + 1] - u, b = u - x[i];
    return m[i] * a * a * a / (6 * h) + m[i + 1] * b * b * b / (6 * h) +
           (y[i] / h - m[i] * h / 6) * a + (y[i + 1] / h - m[i + 1] * h / 6) * b;
  }
};

struct FloatSpline {
  std::vector<float> x, y, b, c, d;
  FloatSpline(std::vector<float> xs, std::vector<float> ys)
      : x(std::move(xs)), y(std::move(ys)), b(x.size()), c(x.size()), d(x.size()) {
    plot::SPLINP(x.data(), y.data(), static_cast<int>(x.size()), b.data(), c.data(), d.data());
  }
  float at(float u, float& slope) const {
    return plot::SPEVP(x.data(), y.data(), b.data(), c.data(), d.data(), static_cast<int>(x.size()),
                       u, slope);
  }
};

TEST(Spline, ReproducesAStraightLine) {
  // Unequal spacing, so the system is not trivially symmetric.
  const std::vector<float> x = {-2.0f, 0.0f, 0.5f, 3.0f, 4.0f, 7.5f};
  std::vector<float> y;
  for (float xv : x) y.push_back(3.0f * xv - 2.0f);
  FloatSpline s(x, y);
  for (std::size_t i = 0; i < s.x.size(); ++i) {
    EXPECT_NEAR(3.0f, s.b[i], 1e-5f) << "knot slope " << i;
    if (i + 1 < s.x.size()) {
      EXPECT_NEAR(0.0f, s.c[i], 1e-5f);
      EXPECT_NEAR(0.0f, s.d[i], 1e-5f);
    }
  }
  for (float u = -3.0f; u <= 9.0f; u += 0.37f) {
    float slope = 0;
    EXPECT_NEAR(3.0f * u - 2.0f, s.at(u, slope), 2e-5f) << "u = " << u;
    EXPECT_NEAR(3.0f, slope, 1e-5f);
  }
}

TEST(Spline, TwoPointsGiveTheirChord) {
  FloatSpline s({1.0f, 3.0f}, {2.0f, -4.0f});
  float slope = 0;
  EXPECT_NEAR(-1.0f, s.at(2.0f, slope), 1e-6f);
  EXPECT_NEAR(-3.0f, slope, 1e-6f);
  EXPECT_NEAR(5.0f, s.at(0.0f, slope), 1e-5f);  // the chord extended
}

TEST(Spline, OnePointIsAConstant) {
  FloatSpline s({2.0f}, {7.0f});
  float slope = 1;
  EXPECT_EQ(7.0f, s.at(5.0f, slope));
  EXPECT_EQ(0.0f, slope);
}

TEST(Spline, AgreesWithAnIndependentNaturalSplineOnSmoothData) {
  // sin has zero second derivative at 0 and pi, so the natural end conditions
  // fit it, and the spline error between knots is of order h^4.
  const int n = 21;
  const double pi = 3.14159265358979;
  std::vector<float> xs, ys;
  std::vector<double> xd, yd;
  for (int i = 0; i < n; ++i) {
    xs.push_back(static_cast<float>(pi * i / (n - 1)));
    ys.push_back(std::sin(xs.back()));
    xd.push_back(xs.back());
    yd.push_back(ys.back());
  }
  FloatSpline s(xs, ys);
  MomentSpline ref(xd, yd);
  double worst_ref = 0, worst_sin = 0, worst_cos = 0;
  for (int i = 0; i + 1 < n; ++i) {
    for (double f : {0.25, 0.5, 0.75}) {
      const double u = xd[i] + f * (xd[i + 1] - xd[i]);
      float slope = 0;
      const double v = s.at(static_cast<float>(u), slope);
      worst_ref = std::max(worst_ref, std::fabs(v - ref(u)));
      worst_sin = std::max(worst_sin, std::fabs(v - std::sin(u)));
      worst_cos = std::max(worst_cos, std::fabs(slope - std::cos(u)));
    }
  }
  EXPECT_LT(worst_ref, 2e-6);  // single-precision rounding only
  EXPECT_LT(worst_sin, 1e-5);  // (pi/20)^4 / 384 is about 1.6e-6
  EXPECT_LT(worst_cos, 2e-4);
  // Knots are interpolated; beyond the data the end cubic runs on.
  float slope = 0;
  for (int i = 0; i < n; ++i) EXPECT_NEAR(ys[i], s.at(xs[i], slope), 1e-6f);
  EXPECT_NEAR(ref(-0.2), s.at(-0.2f, slope), 1e-5);
  EXPECT_NEAR(ref(pi + 0.3), s.at(static_cast<float>(pi + 0.3), slope), 1e-5);
}

TEST(Plimit, ClampsToTheAxisRangeInEitherDirection) {
  struct Case {
    float v, start, stop, scale, want;
  };
  const Case cases[] = {
      {5, 0, 10, 1, 5},    {-1, 0, 10, 1, 0},  {11, 0, 10, 1, 10}, {5, 10, 0, -1, 5},
      {11, 10, 0, -1, 10}, {-1, 10, 0, -1, 0}, {0, 0, 10, 1, 0},   {10, 10, 0, -1, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, plot::PLIMIT(c.v, c.start, c.stop, c.scale))
        << c.v << " on " << c.start << ".." << c.stop;
  }
}

// RAPLC on a page where one data unit is one inch: frame from (1, 1) to
// (9, 6), axes 0 to 8 and 0 to 5, so page = value + 1.
class RaplcTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = plottest::start_page(console_, "raplc"); }
  void TearDown() override {
    plottest::expect_hp2xx_reads_all();
    io::reset();
  }

  std::vector<Move> draw(const std::vector<float>& x, const std::vector<float>& y, int steps,
                         int pattern = 1, float xstart = 0, float xstop = 8) {
    plot::RAPLC(*work_, x.data(), y.data(), static_cast<int>(x.size()), xstart, 0.0f, xstop, 5.0f,
                steps, pattern);
    return plottest::moves_of(plottest::plot_records(path_));
  }

  static void expect_at(const Move& m, char pen, double x, double y, int tol = 1) {
    EXPECT_EQ(pen, m.pen);
    EXPECT_NEAR(plottest::plotter(x), m.x, tol) << "x " << x;
    EXPECT_NEAR(plottest::plotter(y), m.y, tol) << "y " << y;
  }

  std::ostringstream console_;
  std::string path_;
  std::unique_ptr<plot::CurveWork> work_ = std::make_unique<plot::CurveWork>();
};

TEST_F(RaplcTest, NoStepsDrawTheDataPolylineAndSetTheMapping) {
  auto m = draw({0, 1, 3, 6}, {1, 2, 0.5f, 4}, 0);
  ASSERT_EQ(4u, m.size());
  const double px[] = {1, 2, 4, 7}, py[] = {2, 3, 1.5, 5};
  for (int i = 0; i < 4; ++i) expect_at(m[i], i == 0 ? 'U' : 'D', px[i], py[i]);
  EXPECT_EQ(1.0f, plot::PLOTIF.XPERU);
  EXPECT_EQ(1.0f, plot::PLOTIF.YPERU);
  EXPECT_EQ(0.0f, plot::PLOTIF.XAXMIN);
  EXPECT_EQ(0.0f, plot::PLOTIF.YAXMIN);
}

TEST_F(RaplcTest, TwoPointsAreOneSegmentInEqualSteps) {
  auto m = draw({0, 6}, {0, 3}, 3);
  ASSERT_EQ(5u, m.size());
  for (int j = 0; j <= 4; ++j) expect_at(m[j], j == 0 ? 'U' : 'D', 1 + 1.5 * j, 1 + 0.75 * j);
}

TEST_F(RaplcTest, NothingDrawnAfterTheFirstPointWithoutIntervals) {
  struct Case {
    std::vector<float> x, y;
    int steps, pattern;
    std::size_t moves;
  };
  const Case cases[] = {
      {{2}, {2}, 4, 1, 1},               // one point: a pen-up move only
      {{0, 2, 4}, {1, 2, 1}, -1, 1, 1},  // steps below 0
      {{0, 2, 4}, {1, 2, 1}, -5, 3, 1},
      {{0, 2, 4}, {1, 2, 1}, 2, 0, 0},  // pattern below 1: no moves at all
      {{0, 2, 4}, {1, 2, 1}, 2, -2, 0},
      {{}, {}, 2, 1, 0},  // an empty sweep
  };
  for (const auto& c : cases) {
    plot::PLOTIF.XPERU = 0;
    plot::RAPLC(*work_, c.x.data(), c.y.data(), static_cast<int>(c.x.size()), 0.0f, 0.0f, 4.0f,
                5.0f, c.steps, c.pattern);
    EXPECT_EQ(2.0f, plot::PLOTIF.XPERU) << "the mapping is set in every case";
  }
  auto m = plottest::moves_of(plottest::plot_records(path_));
  std::size_t total = 0;
  for (const auto& c : cases) total += c.moves;
  ASSERT_EQ(total, m.size());
  for (const auto& mv : m) EXPECT_EQ('U', mv.pen);
}

TEST_F(RaplcTest, ManyPointsAreResampledToAtMost7001Drawn) {
  // 1001 points with 6 steps would draw 7001 + 6: the data is resampled to
  // 1001 equally spaced points first. 1000 points with 6 steps are not.
  for (int n : {1001, 1000}) {
    std::vector<float> x, y;
    for (int i = 0; i < n; ++i) {
      x.push_back(8.0f * static_cast<float>(i * i) / static_cast<float>((n - 1) * (n - 1)));
      y.push_back(2.5f + 2.0f * std::sin(x.back()));
    }
    path_ = plottest::open_plot("resample");
    auto m = draw(x, y, 6);
    const std::size_t want = static_cast<std::size_t>((n == 1001 ? 1001 - 1 : n - 1) * 7 + 1);
    ASSERT_EQ(want, m.size()) << n << " points";
    for (std::size_t k = 1; k < m.size(); ++k) {
      const double u = n == 1001 ? 8.0 * static_cast<double>(k) / 7000.0 : -1;
      if (n == 1001) {
        // Evenly spaced in x, on the curve the data came from.
        expect_at(m[k], 'D', 1 + u, 1 + 2.5 + 2 * std::sin(u), 3);
      } else {
        EXPECT_EQ('D', m[k].pen);
      }
    }
  }
}

TEST_F(RaplcTest, PointsOutsideTheAxesRunAlongTheFrame) {
  // Above the top, below the bottom, left of the start, right of the stop.
  auto m = draw({-1, 2, 4, 9}, {1, 7, -2, 3}, 0);
  ASSERT_EQ(4u, m.size());
  expect_at(m[0], 'U', 1, 2);  // x clamped to the left edge
  expect_at(m[1], 'D', 3, 6);  // y on the top edge at its own x
  expect_at(m[2], 'D', 5, 1);
  expect_at(m[3], 'D', 9, 4);
}

TEST_F(RaplcTest, ReversedAxisClampsBetweenStopAndStart) {
  // X from 8 at the left edge to 0 at the right: scale -1 inch per unit.
  auto m = draw({-1, 2, 6, 10}, {1, 2, 3, 4}, 0, 1, 8.0f, 0.0f);
  EXPECT_EQ(-1.0f, plot::PLOTIF.XPERU);
  ASSERT_EQ(4u, m.size());
  expect_at(m[0], 'U', 9, 2);  // -1 is beyond the stop 0: right edge
  expect_at(m[1], 'D', 7, 3);
  expect_at(m[2], 'D', 3, 4);
  expect_at(m[3], 'D', 1, 5);  // 10 is beyond the start 8: left edge
}

TEST_F(RaplcTest, DownwardSweepIsDrawnAsTheSameCurve) {
  const std::vector<float> x = {0, 1, 2.5f, 4, 6, 8}, y = {1, 3, 2, 4, 1, 2};
  auto up = draw(x, y, 4);
  path_ = plottest::open_plot("down");
  auto down = draw({x.rbegin(), x.rend()}, {y.rbegin(), y.rend()}, 4);
  ASSERT_EQ(up.size(), down.size());
  ASSERT_EQ(26u, up.size());
  for (std::size_t i = 0; i < up.size(); ++i) {
    EXPECT_EQ(up[i].pen, down[i].pen);
    EXPECT_EQ(up[i].x, down[i].x);
    EXPECT_EQ(up[i].y, down[i].y);
  }
}

TEST_F(RaplcTest, UnorderedOrRepeatedAbscissaeAreJoinedStraight) {
  auto m = draw({0, 2, 2, 1}, {0, 2, 4, 1}, 1);
  const double want[][2] = {{0, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 4}, {1.5, 2.5}, {1, 1}};
  ASSERT_EQ(std::size(want), m.size());
  for (std::size_t i = 0; i < m.size(); ++i) {
    expect_at(m[i], i == 0 ? 'U' : 'D', 1 + want[i][0], 1 + want[i][1]);
  }
}

TEST_F(RaplcTest, UnorderedDataBeyondTheCapDrawsOnlyItsPoints) {
  std::vector<float> x(3000), y(3000);
  for (int i = 0; i < 3000; ++i) {
    x[i] = static_cast<float>(i % 7);  // saw-tooth abscissae
    y[i] = 2.0f;
  }
  auto m = draw(x, y, 2);  // 3000 x 3 > 7001
  EXPECT_EQ(3000u, m.size());
}

TEST_F(RaplcTest, PatternedTraceGoesThroughTheDashedMove) {
  plot::PLOTIF.PATINC = 0.05f;
  auto m = draw({0, 4}, {1, 1}, 0, 2);
  // Four inches in 0.05 steps, alternately drawn and skipped.
  ASSERT_GE(m.size(), 70u);
  EXPECT_EQ('U', m[0].pen);
  EXPECT_EQ('D', m[1].pen);
  EXPECT_EQ('U', m[2].pen);
  EXPECT_EQ('D', m[3].pen);
}

TEST_F(RaplcTest, MoreThanTheSplineCapacityIsAClearError) {
  std::vector<float> x(plot::SPLINE_CAPACITY + 1), y(x.size(), 1.0f);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
  try {
    draw(x, y, 0);
    FAIL() << "no error";
  } catch (const io::Error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("32768"));
  }
  EXPECT_TRUE(plottest::moves_of(plottest::plot_records(path_)).empty());
  // The largest trace it takes is drawn.
  path_ = plottest::open_plot("capacity");
  x.pop_back();
  y.pop_back();
  EXPECT_EQ(1u + 7000u, draw(x, y, 0, 1, 0.0f, 40000.0f).size());
}

}  // namespace
