// The device and pen layer: the exact bytes of every record it writes.

#include "plot/device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "io/io.h"
#include "plot/state.h"
#include "plot_files.h"
#include "tests/support/e2e.h"

namespace {

using testsupport::make_temp_dir;
using testsupport::read_file;

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    io::reset();
    plot::reset_device_for_tests();
    plot::PLOTIF = plot::PlotIf{};
    plot::start_program_state();
    dir_ = make_temp_dir("device");
  }
  void TearDown() override {
    io::reset();
    plot::reset_device_for_tests();
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Opens a plot file the way the callers do: a 40-column blank-padded name.
  std::string open_plot(const std::string& name = "p.plt") {
    std::string p = path(name);
    EXPECT_LE(p.size(), 40u) << "temporary path too long for a name slot";
    plot::PINITF(2, io::text(p, 40));
    return p;
  }

  // Records of the plot file after "IN;" (the file is closed first).
  std::vector<std::string> records_after_in(const std::string& p) {
    io::close(io::PLOT_FILE);
    std::vector<std::string> recs = plottest::records_of(read_file(p));
    EXPECT_FALSE(recs.empty());
    if (!recs.empty()) {
      EXPECT_EQ("IN;", recs.front());
      recs.erase(recs.begin());
    }
    return recs;
  }

  std::string dir_;
};

// Pen codes of a list of move records: 'D' for "PD;PA", 'U' for "PU;PA".
std::string pens(const std::vector<std::string>& recs) {
  std::string s;
  for (const auto& r : recs) {
    if (r.rfind("PD;PA", 0) == 0)
      s += 'D';
    else if (r.rfind("PU;PA", 0) == 0)
      s += 'U';
    else
      s += '?';
  }
  return s;
}

int plotter_x(const std::string& rec) { return std::stoi(rec.substr(5, 6)); }

TEST_F(DeviceTest, MoveRecordsMapInchesToPlotterUnits) {
  struct Case {
    int iud;
    float x, y;
    const char* record;
  };
  const Case cases[] = {
      {1, 10.0f, 10.0f, "PD;PA 10161, 10161;"}, {-1, 0.0f, 0.0f, "PU;PA     0,     0;"},
      {1, -1.0f, 0.5f, "PD;PA -1016,   508;"},  {-1, 1.5f, 1.2f, "PU;PA  1524,  1219;"},
      {1, 9.0f, 6.2f, "PD;PA  9144,  6298;"},   {1, 2.0f, 2.0f, "PD;PA  2032,  2032;"},
  };
  std::string p = open_plot();
  for (const auto& c : cases) plot::MOVEAP(c.iud, c.x, c.y);
  // Pen codes other than -1 and 1 move nothing.
  plot::MOVEAP(0, 3.0f, 3.0f);
  plot::MOVEAP(2, 3.0f, 3.0f);
  auto recs = records_after_in(p);
  ASSERT_EQ(std::size(cases), recs.size());
  for (std::size_t i = 0; i < recs.size(); ++i) EXPECT_EQ(cases[i].record, recs[i]);
}

TEST_F(DeviceTest, MoveTruncatesTwiceWithTheNineNineNineNineScale) {
  // plotter = trunc(trunc(1000 X) / s), s the single-precision 9999/10160,
  // worked in double here.
  const double s = static_cast<double>(static_cast<float>(9999.0 / 10160.0));
  std::vector<float> xs;
  for (int i = -40; i <= 110; ++i) xs.push_back(0.07f * static_cast<float>(i));
  xs.push_back(0.7f);
  xs.push_back(9.999f);
  std::string p = open_plot();
  for (float x : xs) plot::MOVEAP(1, x, 0.0f);
  auto recs = records_after_in(p);
  ASSERT_EQ(xs.size(), recs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) {
    double want = std::trunc(std::trunc(1000.0 * static_cast<double>(xs[i])) / s);
    EXPECT_EQ(static_cast<int>(want), plotter_x(recs[i])) << "x = " << xs[i];
  }
  // 0.7 in is held as 0.69999999: 699 plot units.
  EXPECT_EQ(static_cast<int>(std::trunc(699.0 / s)), plotter_x(recs[xs.size() - 2]));
}

TEST_F(DeviceTest, CoordinatesOutsideTheFieldAreAsterisks) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::string p = open_plot();
  plot::MOVEAP(1, 984.0f, -98.0f);  // 999843 and -99577 still fit int(6)
  plot::MOVEAP(1, 985.0f, -99.0f);  // 1000860 and -100594 do not
  plot::MOVEAP(-1, nan, 1.0f);
  plot::MOVEAP(1, inf, -inf);
  plot::MOVEAP(1, 1.0e30f, 3.0e9f);
  auto recs = records_after_in(p);
  ASSERT_EQ(5u, recs.size());
  EXPECT_EQ("PD;PA999843,-99577;", recs[0]);
  EXPECT_EQ("PD;PA******,******;", recs[1]);
  EXPECT_EQ("PU;PA******,  1016;", recs[2]);
  EXPECT_EQ("PD;PA******,******;", recs[3]);
  EXPECT_EQ("PD;PA******,******;", recs[4]);
}

TEST_F(DeviceTest, NothingIsWrittenBeforeTheFirstPlotFile) {
  // With no stream open, any write would be an error of the io layer.
  plot::PPEN(3);
  plot::MOVEAP(1, 1.0f, 1.0f);
  plot::MOVEPP(-1, 0.0f, 0.0f, 1);
  plot::MOVEPP(1, 1.0f, 0.0f, 1);
  int a = 0, b = 0, c = 0, d = 0;
  plot::SPLOT(3, a, b, c, d);
  plot::SPLOT(2, a, b, c, d);
  int iud = 1, isel = 1, ix = 100, iy = 100;
  plot::SPLOT(1, iud, isel, ix, iy);
  // The size is kept for later and nothing is written.
  plot::LTSIZE(0.2f, 0.3f);
  EXPECT_FLOAT_EQ(0.2f, plot::PLOTIF.CHWID);
  EXPECT_FLOAT_EQ(0.3f, plot::PLOTIF.CHHGT);
  EXPECT_FALSE(io::is_open(io::PLOT_FILE));
  EXPECT_EQ(0, plot::PLOTIF.LUPLOT);

  std::string p = open_plot();
  EXPECT_EQ(13, plot::PLOTIF.LUPLOT);
  EXPECT_TRUE(records_after_in(p).empty());
}

TEST_F(DeviceTest, PenPageAndUnknownOperationsAfterInitialisation) {
  std::string p = open_plot();
  plot::PPEN(3);
  int a = 0, b = 0, c = 0, d = 0;
  plot::SPLOT(3, a, b, c, d);
  plot::SPLOT(2, a, b, c, d);
  plot::SPLOT(7, a, b, c, d);
  plot::PPEN(9);
  plot::PPEN(10);  // outside the one-digit field
  plot::PPEN(-1);
  auto recs = records_after_in(p);
  const std::vector<std::string> want = {"SP3;", "PG;", "SP9;", "SP*;", "SP*;"};
  EXPECT_EQ(want, recs);
}

TEST_F(DeviceTest, InitialiseWithPenOneAndQueryForm) {
  std::string p = open_plot();
  int x1 = 0, y1 = 0, x2 = 10160, y2 = 10160;
  plot::SPLOT(-5, x1, y1, x2, y2);
  plot::MOVEAP(1, 1.0f, 1.0f);
  // Another scale: P1 = (100, 200), P2 = (100 + 9999, 200 + 9999/2) maps plot
  // units one to one in x and two to one in y.
  x1 = 100;
  y1 = 200;
  x2 = 10099;
  y2 = 200 + 4999;
  plot::SPLOT(-3, x1, y1, x2, y2);
  plot::MOVEAP(1, 1.0f, 1.0f);
  // A plot file cannot answer the scaling-point query.
  x1 = -1;
  y1 = 0;
  x2 = 10160;
  y2 = 10160;
  EXPECT_THROW(plot::SPLOT(-3, x1, y1, x2, y2), io::Error);
  auto recs = records_after_in(p);
  // 1000 plot units / (9999/4999 in single precision) = 499.95: 499.
  const std::vector<std::string> want = {
      "IN;", "SP1;", "PD;PA  1016,  1016;", "IN;", "PD;PA  1100,   699;", "IN;"};
  EXPECT_EQ(want, recs);
}

TEST_F(DeviceTest, CharacterSizeRecords) {
  std::string p = open_plot();
  plot::LTSIZE(0.114f, 0.15f);
  plot::LTSIZE(0.076f, 0.1f);
  EXPECT_FLOAT_EQ(0.076f, plot::PLOTIF.CHWID);
  EXPECT_FLOAT_EQ(0.1f, plot::PLOTIF.CHHGT);
  auto recs = records_after_in(p);
  const std::vector<std::string> want = {"SI 0.190, 0.250;", "SI 0.127, 0.167;"};
  EXPECT_EQ(want, recs);
}

TEST_F(DeviceTest, DashRunLeavesTheShortRestForTheNextCall) {
  plot::PLOTIF.PATINC = 0.05f;
  std::string p = open_plot();
  plot::MOVEPP(-1, 0.0f, 0.0f, 2);
  plot::MOVEPP(1, 0.33f, 0.0f, 2);
  // Starts again from 0.30 in: 0.04 in away is less than a step.
  plot::MOVEPP(1, 0.34f, 0.0f, 2);
  // 0.06 in away: one step, to 0.35 in, with the next segment of the cycle.
  plot::MOVEPP(1, 0.36f, 0.0f, 2);
  auto recs = records_after_in(p);
  const std::vector<std::string> want = {
      "PU;PA     0,     0;", "PD;PA    50,     0;", "PU;PA   101,     0;", "PD;PA   152,     0;",
      "PU;PA   203,     0;", "PD;PA   254,     0;", "PU;PA   304,     0;"};
  ASSERT_EQ(want.size() + 1, recs.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i], recs[i]);
  // 0.35 in is 355 plotter units nominally; the accumulated single-precision
  // position may sit a hair below it.
  EXPECT_EQ("PD;PA", recs.back().substr(0, 5));
  EXPECT_GE(plotter_x(recs.back()), 354);
  EXPECT_LE(plotter_x(recs.back()), 355);
}

TEST_F(DeviceTest, StepCountFollowsTheSinglePrecisionRemainder) {
  struct Case {
    float length;
    std::size_t steps;
  };
  for (const Case c : {Case{1.0f, 19}, Case{2.0f, 40}}) {
    SCOPED_TRACE(c.length);
    plot::reset_device_for_tests();
    plot::PLOTIF.PATINC = 0.05f;
    std::string p = open_plot("steps" + std::to_string(c.steps) + ".plt");
    plot::MOVEPP(-1, 0.0f, 0.0f, 1);
    plot::MOVEPP(1, c.length, 0.0f, 1);
    auto recs = records_after_in(p);
    ASSERT_EQ(c.steps + 1, recs.size());
    EXPECT_EQ("U" + std::string(c.steps, 'D'), pens(recs));
  }
}

TEST_F(DeviceTest, StepModeIgnoresMovesShorterThanAStep) {
  plot::PLOTIF.PATINC = 0.05f;
  std::string p = open_plot();
  plot::MOVEPP(-1, 0.0f, 0.0f, 2);
  plot::MOVEPP(1, 0.0f, 0.0f, 2);   // where the pen is
  plot::MOVEPP(1, 0.02f, 0.0f, 2);  // each less than a step away
  plot::MOVEPP(1, 0.04f, 0.0f, 2);
  plot::MOVEPP(1, 0.0f, 0.03f, 2);
  // Two steps, on the line from the pattern position (0, 0): x stays 0.
  plot::MOVEPP(1, 0.0f, 0.1f, 2);
  auto recs = records_after_in(p);
  ASSERT_EQ(3u, recs.size());
  EXPECT_EQ("UDU", pens(recs));
  EXPECT_EQ("     0", recs[1].substr(5, 6));
  EXPECT_EQ("     0", recs[2].substr(5, 6));
}

TEST_F(DeviceTest, PointModeAdvancesOneSegmentPerPoint) {
  // Ten points after a pen-up call: the pen of each from the segment table,
  // segments 0, 1, 2, ... of the cycle.
  struct Case {
    int npat;
    const char* pens;
  };
  const Case cases[] = {
      {1, "DDDDDDDDDD"},
      {2, "DUDUDUDUDU"},
      {3, "DDUDDUDDUD"},
      {4, "DDDUDDDUDD"},
      {5, "DDUDUDDUDU"},
      {6, "DDUDUDDDUD"},
      {7, "DDUDUDUDDU"},
      {8, "DDDDUDUDDD"},
      {11, "DDDDUDUDDD"},
      // No cycle below 1: drawn solid.
      {0, "DDDDDDDDDD"},
      {-3, "DDDDDDDDDD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.npat);
    plot::reset_device_for_tests();
    plot::PLOTIF.PATINC = 0.0f;
    std::string p = open_plot("pat" + std::to_string(c.npat + 10) + ".plt");
    plot::MOVEPP(-1, 0.0f, 0.0f, c.npat);
    for (int k = 1; k <= 10; ++k) {
      // The same point twice still writes a record: no step length.
      plot::MOVEPP(1, 0.1f * static_cast<float>(k / 2), 1.0f, c.npat);
    }
    auto recs = records_after_in(p);
    EXPECT_EQ(std::string("U") + c.pens, pens(recs));
  }
}

TEST_F(DeviceTest, HugeOrInfiniteStepMoveEndsAtOnce) {
  plot::PLOTIF.PATINC = 0.05f;
  std::string p = open_plot();
  plot::MOVEPP(-1, 0.0f, 0.0f, 2);
  plot::MOVEPP(1, std::numeric_limits<float>::infinity(), 0.0f, 2);
  plot::MOVEPP(1, std::numeric_limits<float>::quiet_NaN(), 0.0f, 2);
  auto recs = records_after_in(p);
  ASSERT_GE(recs.size(), 2u);
  EXPECT_EQ("PD;PA******,     0;", recs[1]);
}

TEST_F(DeviceTest, PlotUnitDashes) {
  std::string p = open_plot();
  plot::PLPAT(0, 2, 100, 0);    // step of 100 plot units
  plot::PLPAT(-1, 2, 0, 0);     // first call: a plain pen-up move
  plot::PLPAT(1, 2, 450, 0);    // steps at 100, 200, 300, 400
  plot::PLPAT(0, 9, 0, 0);      // point by point; 9 lifts segment 1
  plot::PLPAT(1, 9, 1000, 0);   // first call: drawn straight
  plot::PLPAT(1, 9, 2000, 0);   // segment 1: up
  plot::PLPAT(1, 9, 3000, 0);   // segment 2: down
  plot::PLPAT(-1, 9, 4000, 0);  // pen lifted whatever the segment
  auto recs = records_after_in(p);
  const std::vector<std::string> want = {
      "PU;PA     0,     0;", "PU;PA   101,     0;", "PD;PA   203,     0;",
      "PU;PA   304,     0;", "PD;PA   406,     0;", "PD;PA  1016,     0;",
      "PU;PA  2032,     0;", "PD;PA  3048,     0;", "PU;PA  4064,     0;"};
  EXPECT_EQ(want, recs);
}

TEST_F(DeviceTest, SecondFileReplacesTheFirstAndLeavesItComplete) {
  std::string a = open_plot("a.plt");
  plot::PPEN(2);
  plot::MOVEAP(-1, 1.5f, 1.2f);
  std::string b = open_plot("b.plt");
  plot::MOVEAP(1, 2.0f, 2.0f);
  // The first file is closed and complete while the second is open.
  EXPECT_EQ("IN;\r\nSP2;\r\nPU;PA  1524,  1219;\r\n", read_file(a));
  EXPECT_EQ(b, io::file_name(io::PLOT_FILE));
  io::close(io::PLOT_FILE);
  EXPECT_EQ("IN;\r\nPD;PA  2032,  2032;\r\n", read_file(b));
}

TEST_F(DeviceTest, ReusingANameReplacesTheOldContents) {
  std::string p = path("old.plt");
  testsupport::write_file(p, "old contents that are longer than the new file\r\n");
  plot::PINITF(2, io::text(p, 40));
  plot::PPEN(1);
  io::close(io::PLOT_FILE);
  EXPECT_EQ("IN;\r\nSP1;\r\n", read_file(p));
}

TEST_F(DeviceTest, ScreenDeviceIsRefusedWithAnOrderlyStop) {
  std::ostringstream console;
  io::set_console(&console);
  struct Restore {
    ~Restore() { io::set_console(nullptr); }
  } restore;
  EXPECT_THROW(plot::PINITF(1, io::text(path("never.plt"), 40)), io::OrderlyStop);
  EXPECT_EQ("  VGA NOT SUPPORTED \r\n", console.str());
  EXPECT_FALSE(io::is_open(io::PLOT_FILE));
  EXPECT_FALSE(testsupport::file_exists(path("never.plt")));
}

TEST_F(DeviceTest, LabelHelpersWriteToThePlotStream) {
  std::string p = open_plot();
  plot::label_record("X AXIS");
  plot::end_label_free();
  plot::free_record("DI0.,1.");
  auto recs = records_after_in(p);
  const std::vector<std::string> want = {"LBX AXIS", " \x03", " DI0.,1."};
  EXPECT_EQ(want, recs);
}

}  // namespace
