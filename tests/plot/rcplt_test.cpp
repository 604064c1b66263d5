// The rectangular plot dialogue driven through the io layer: the console
// conversation, exactly, and the order of what each page file holds.

#include "plot/rcplt.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "io/answers.h"
#include "io/io.h"
#include "plot/state.h"
#include "plot/titles.h"
#include "plot_files.h"
#include "tests/support/e2e.h"
#include "tests/support/keyboard.h"

namespace {

using plottest::plotter;

std::string pad(const std::string& s, std::size_t w) { return s + std::string(w - s.size(), ' '); }

using testsupport::tokens;

// Moves from the record after `from` up to the next record that is not a
// move.
std::vector<plottest::Move> run_after(const std::vector<std::string>& recs, std::size_t from) {
  std::vector<std::string> run;
  for (std::size_t i = from + 1; i < recs.size(); ++i) {
    if (plottest::moves_of({recs[i]}).empty()) break;
    run.push_back(recs[i]);
  }
  return plottest::moves_of(run);
}

std::size_t index_of(const std::vector<std::string>& recs, const std::string& rec) {
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (recs[i] == rec) return i;
  }
  ADD_FAILURE() << "no record " << rec;
  return recs.size();
}

// The tokens every new page draws after its curves: pen 1, frame, grid and
// ticks, the tick labels of X 0..10 by 2 and Y -1..1 by 0.5, the axis titles.
std::vector<std::string> axes_tokens(const std::string& ytitle,
                                     const std::string& xtitle = "Separation") {
  std::vector<std::string> t = {"SP1;"};
  for (const char* l : {"LB 0", "LB 2", "LB 4", "LB 6", "LB 8", "LB10"}) {
    t.insert(t.end(), {"M", l, "E"});
  }
  t.push_back("V");
  for (const char* l : {"LB-0.5", "LB0 ", "LB0.5 ", "LB1 "}) t.insert(t.end(), {"M", l, "E"});
  t.insert(t.end(), {"H", "M", "LB" + xtitle, "E", "M", "V", "LB" + ytitle, "E", "H"});
  return t;
}

std::vector<std::string> legend_tokens(const std::string& upper, const std::string& lower) {
  return {"SI 0.127, 0.167;", "M", "DI1.,0.;LB" + upper, "e", "M", "DI1.,0.;LB" + lower, "e", "M",
          "SI 0.190, 0.250;"};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The data's limits in sci(13,4): 0 to 10 and -1 to 1.
const char* const kXLimits =
    " X axis limits: "
    "   0.0000E+00"
    "   1.0000E+01"
    "\r\n";
const char* const kYLimits =
    " Y axis limits: "
    "  -1.0000E+00"
    "   1.0000E+00"
    "\r\n";
const char* const kEnterX = " Enter X axis: start,stop,label increment ";
const char* const kEnterY = " Enter Y axis: start,stop,label increment ";
const char* const kSteps = " Enter # of steps between data, Plot Pattern ";

class RcpltTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plottest::fresh_run(console_);
    dialogue_ = std::make_unique<plot::PlotDialogue>();
    dir_ = testsupport::make_temp_dir("rcplt");
    EXPECT_LE(dir_.size(), 34u);  // names must fit the 40-column slot
    for (int i = 0; i <= 10; ++i) x_.push_back(static_cast<float>(i));
    y_ = {0, 0.5f, 1, 0.5f, 0, -0.5f, -1, -0.5f, 0, 0.5f, 1};
  }
  void TearDown() override { io::reset(); }

  void keyboard(const std::string& text) {
    keyboard_.type(text);
    io::INPUTL.LUIN = io::KEYBOARD;
  }
  void parameter_file(const std::string& text) {
    testsupport::write_file(dir_ + "/answers.par", text);
    io::open_input(io::PARAMETER_FILE, dir_ + "/answers.par");
    io::INPUTL.LUIN = io::PARAMETER_FILE;
  }
  void plot_call() {
    plot::RCPLT(*dialogue_, x_.data(), y_.data(), static_cast<int>(x_.size()), io::INPUTL.LUIN);
  }
  std::string take_console() {
    std::string s = console_.str();
    console_.str("");
    return s;
  }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  // Records of a finished page (the plot stream is closed first if needed).
  std::vector<std::string> page(const std::string& name) {
    if (io::file_name(io::PLOT_FILE) == file(name)) io::close(io::PLOT_FILE);
    return plottest::records_of(testsupport::read_file(file(name)));
  }

  std::ostringstream console_;
  testsupport::Keyboard keyboard_;
  std::string dir_;
  std::vector<float> x_, y_;
  // The dialogue state of one run: a test's calls share it, as a program's do.
  std::unique_ptr<plot::PlotDialogue> dialogue_;
};

TEST_F(RcpltTest, KeyboardSessionOverThreePages) {
  keyboard(
      // 1: first call, fresh layout, lower title only, no trace label
      "0,10,2\n-1,1,0.5\n" + file("a.plt") +
      "\nSeparation\nCoupling\ny\nLower title\nn\n"
      "4,1\n2\nn\n"
      // 2: a trace on the same page
      "y\n0,3\n4\n"
      // 3: new page, same layout, add an upper title, labelled trace
      "n\ny\n" +
      file("b.plt") +
      "\nn\ny\nUpper!\n2,1\n3\ny\nTrace one, E-plane sweep\nlower label\n"
      // 4: a second trace on the labelled page: its labels are edited
      "y\n0,2\n5\ny\nRSecond\nE\nP/////X\nE\n"
      // 4b: a third trace on that page, answered no: no label
      "y\n1,1\n6\nn\n"
      // 5: new page, fresh layout: the axis titles are edited, no lower
      // title, and an answer that is neither yes nor no to the upper title
      "n\nn\n0,10,2\n-1,1,0.5\n" +
      file("c.plt") + "\nE\nRCoupling (dB)\nE\nn\nok\n1,1\n1\nn\n");

  plot_call();
  EXPECT_EQ(std::string(kXLimits) + kEnterX + kYLimits + kEnterY +
                " Enter Plot File Name  Enter X axis title\r\n Enter Y axis title\r\n"
                " Add Title?  Enter Lower Title\r\n Add Upper Title? " +
                kSteps + " Enter Pen Number  Label trace? ",
            take_console());

  plot_call();
  EXPECT_EQ(std::string(" Plot on Same Page? ") + kSteps + " Enter Pen Number ", take_console());

  plot_call();
  EXPECT_EQ(std::string(" Plot on Same Page?  Use same plot layout? ") +
                " Enter Plot File Name  Change lower title?  Change or add upper title? "
                " Enter upper title \r\n" +
                kSteps + " Enter Pen Number  Label trace? " +
                " Enter upper trace label\r\n Enter lower trace label\r\n",
            take_console());

  // Page a is complete once b is open: the curve, the axes over it, the
  // lower title; then the second trace alone.
  auto a = page("a.plt");
  EXPECT_EQ(std::vector<std::string>({"IN;", "SP2;", "M"}) + axes_tokens("Coupling") +
                std::vector<std::string>({"M", "LBLower title", "E", "SP4;", "M"}),
            tokens(a));
  // 11 points, 4 steps between them: a pen-up move and 50 drawn steps.
  auto curve = run_after(a, index_of(a, "SP2;"));
  ASSERT_EQ(51u, curve.size());
  EXPECT_EQ('U', curve[0].pen);
  EXPECT_NEAR(plotter(1.5), curve[0].x, 1);        // x = 0 on the left edge
  EXPECT_NEAR(plotter(1.2 + 2.5), curve[0].y, 1);  // y = 0 half way up
  EXPECT_NEAR(plotter(9.0), curve.back().x, 1);    // unlabelled: 9.0 by 6.2
  EXPECT_NEAR(plotter(6.2), curve.back().y, 1);
  // The lower title stands one character right of the frame's left edge and
  // a third of a character height above its top.
  auto title = run_after(a, index_of(a, "LBLower title") - 2);
  ASSERT_EQ(1u, title.size());
  EXPECT_NEAR(plotter(1.5 + 0.114), title[0].x, 1);
  EXPECT_NEAR(plotter(6.2 + 0.05), title[0].y, 1);

  plot_call();
  EXPECT_EQ(std::string(" Plot on Same Page? ") + kSteps + " Enter Pen Number  Label trace? " +
                " Enter upper trace label\r\n   " + pad("Trace one, E-plane sweep", 76) +
                "\r\n / /" + " Enter lower trace label\r\n   " + pad("lower label", 76) +
                "\r\n /   " + pad("lowerXlabel", 76) + "\r\n /",
            take_console());

  plot_call();
  EXPECT_EQ(std::string(" Plot on Same Page? ") + kSteps + " Enter Pen Number  Label trace? ",
            take_console());

  plot_call();
  EXPECT_EQ(std::string(" Plot on Same Page?  Use same plot layout? ") + kXLimits + kEnterX +
                kYLimits + kEnterY + " Enter Plot File Name " + " Enter X axis title\r\n   " +
                pad("Separation", 76) + "\r\n /" + " Enter Y axis title\r\n   " +
                pad("Coupling", 76) + "\r\n / /" + " Add Title?  Add Upper Title? " + kSteps +
                " Enter Pen Number  Label trace? ",
            take_console());

  // Page b: labelled, so the frame is 8.7 by 6.0; the upper trace label cut
  // to 16 characters; the kept lower title and the new upper title in
  // characters 1.5 times the size; then the second trace with its edited
  // labels, and the third without a label.
  auto b = page("b.plt");
  EXPECT_EQ(std::vector<std::string>({"IN;", "SP3;", "M"}) +
                legend_tokens("Trace one, E-pla", "lower label") + axes_tokens("Coupling") +
                std::vector<std::string>({"M", "LBLower title", "E", "SI 0.285, 0.375;", "M",
                                          "LBUpper!", "E", "SI 0.190, 0.250;", "SP5;", "M"}) +
                legend_tokens("Second", "lowerXlabel") + std::vector<std::string>({"SP6;", "M"}),
            tokens(b));
  auto frame = run_after(b, index_of(b, "SP1;"));
  ASSERT_GE(frame.size(), 3u);
  EXPECT_NEAR(plotter(8.7), frame[1].x, 1);
  EXPECT_NEAR(plotter(6.0), frame[2].y, 1);
  auto upper = run_after(b, index_of(b, "SI 0.285, 0.375;"));
  ASSERT_EQ(1u, upper.size());
  EXPECT_NEAR(plotter(6.0 + 0.05 + 0.15), upper[0].y, 1);  // one height above the base
  // The second legend entry stands 3 small heights (0.3 in) below the first.
  auto second = run_after(b, index_of(b, "DI1.,0.;LBSecond") - 2);
  ASSERT_FALSE(second.empty());
  EXPECT_NEAR(plotter(6.0 - 0.3 - 0.15 - 0.05), second.back().y, 1);
  // The unlabelled third trace still fills the labelled page's frame.
  auto third = run_after(b, index_of(b, "SP6;"));
  ASSERT_EQ(21u, third.size());
  EXPECT_NEAR(plotter(8.7), third.back().x, 1);
  EXPECT_NEAR(plotter(6.0), third.back().y, 1);

  // Page c: fresh layout, unlabelled; no lower title (answered no), but the
  // held upper title is drawn (an answer of neither leaves its switch at 0).
  auto c = page("c.plt");
  EXPECT_EQ(
      std::vector<std::string>({"IN;", "SP1;", "M"}) + axes_tokens("Coupling (dB)") +
          std::vector<std::string>({"SI 0.285, 0.375;", "M", "LBUpper!", "E", "SI 0.190, 0.250;"}),
      tokens(c));
  // Without a lower title the upper one stands where it stands with one.
  auto upper_c = run_after(c, index_of(c, "SI 0.285, 0.375;"));
  ASSERT_EQ(1u, upper_c.size());
  EXPECT_NEAR(plotter(1.5 + 0.114), upper_c[0].x, 1);
  EXPECT_NEAR(plotter(6.2 + 0.05 + 0.15), upper_c[0].y, 1);

  for (const char* f : {"a.plt", "b.plt", "c.plt"}) EXPECT_HP2XX_ACCEPTS(file(f));
}

TEST_F(RcpltTest, ParameterFileEchoesEveryAnswerAndDrawsTheSamePage) {
  const std::string answers = "0,10,2\n-1,1,0.5\n" + file("p.plt") +
                              "\nSeparation\nCoupling\ny\nLower title\nn\n"
                              "4,1\n2\nn\n"
                              "y\n0,3\n4\n"
                              "n\nn\n";  // then a third call that starts afresh
  parameter_file(answers + "0,10,2\n-1,1,0.5\n" + file("q.plt") +
                 "\nSeparation\nCoupling\nn\nn\n1,1\n1\nn\n");
  plot_call();
  plot_call();
  plot_call();

  // The echoes are the io layer's free-form lines of the values read.
  auto captured = [this](auto write) {
    std::ostringstream line;
    io::set_console(&line);
    write();
    io::set_console(&console_);
    return line.str();
  };
  auto echo = [&](std::vector<float> v) { return captured([&] { io::echo_reals(v); }); };
  auto echo_ints = [&](std::vector<int> v) { return captured([&] { io::echo_ints(v); }); };
  auto yn = [](const std::string& a) { return pad(a, 20) + "\r\n"; };
  const std::string limits =
      std::string(kXLimits) + kEnterX + echo({0, 10, 2}) + kYLimits + kEnterY + echo({-1, 1, 0.5f});
  EXPECT_EQ(
      limits + " Enter Plot File Name " + pad(file("p.plt"), 40) + "\r\n" +
          " Enter X axis title\r\n" + pad("Separation", 76) + "\r\n" + " Enter Y axis title\r\n" +
          pad("Coupling", 76) + "\r\n" + " Add Title? " + yn("y") + " Enter Lower Title\r\n" +
          pad("Lower title", 76) + "\r\n" + " Add Upper Title? " + yn("n") + kSteps +
          echo_ints({4, 1}) + " Enter Pen Number " + echo_ints({2}) + " Label trace? " + yn("n") +
          // second call
          " Plot on Same Page? " + yn("y") + kSteps + echo_ints({0, 3}) + " Enter Pen Number " +
          echo_ints({4}) +
          // third call: titles are read again, never edited
          " Plot on Same Page? " + yn("n") + " Use same plot layout? " + yn("n") + limits +
          " Enter Plot File Name " + pad(file("q.plt"), 40) + "\r\n" + " Enter X axis title\r\n" +
          pad("Separation", 76) + "\r\n" + " Enter Y axis title\r\n" + pad("Coupling", 76) +
          "\r\n" + " Add Title? " + yn("n") + " Add Upper Title? " + yn("n") + kSteps +
          echo_ints({1, 1}) + " Enter Pen Number " + echo_ints({1}) + " Label trace? " + yn("n"),
      take_console());

  // Where the answers come from does not change the drawing.
  io::close(io::PLOT_FILE);
  plottest::fresh_run(console_);
  dialogue_ = std::make_unique<plot::PlotDialogue>();
  keyboard(answers);
  const std::string p = testsupport::read_file(file("p.plt"));
  plot_call();
  plot_call();
  io::close(io::PLOT_FILE);
  EXPECT_EQ(p, testsupport::read_file(file("p.plt")));
  EXPECT_EQ("IN;\r\nSP2;\r\n", p.substr(0, 11));
  for (const char* f : {"p.plt", "q.plt"}) EXPECT_HP2XX_ACCEPTS(file(f));
}

TEST_F(RcpltTest, EqualAxisStartAndStopAreAskedAgainAtTheKeyboard) {
  keyboard("3,3,1\n0,10,2\n0.5,0.5,1\n-1,1,0.5\n" + file("e.plt") + "\n\n\nn\nn\n0,1\n1\nn\n");
  plot_call();
  EXPECT_EQ(std::string(kXLimits) + kEnterX + " Invalid X axis: start and stop are equal\r\n" +
                kEnterX + kYLimits + kEnterY + " Invalid Y axis: start and stop are equal\r\n" +
                kEnterY +
                " Enter Plot File Name  Enter X axis title\r\n Enter Y axis title\r\n"
                " Add Title?  Add Upper Title? " +
                kSteps + " Enter Pen Number  Label trace? ",
            take_console());
  // The page is drawn with the answers given again; blank titles are "LB".
  EXPECT_EQ(std::vector<std::string>({"IN;", "SP1;", "M"}) + axes_tokens("", ""),
            tokens(page("e.plt")));
  EXPECT_HP2XX_ACCEPTS(file("e.plt"));
}

TEST_F(RcpltTest, EqualAxisStartAndStopInTheParameterFileEndTheRun) {
  parameter_file("0,10,2\n2,2,1\n");
  try {
    plot_call();
    FAIL() << "no error";
  } catch (const io::Error& e) {
    const std::string what = e.what();
    EXPECT_NE(std::string::npos, what.find("Y axis")) << what;
    EXPECT_NE(std::string::npos, what.find("line 2")) << what;
  }
}

TEST_F(RcpltTest, EmptySweepKeepsTheDialogueAndDrawsThePageWithoutACurve) {
  keyboard("0,10,2\n-1,1,0.5\n" + file("z.plt") +
           "\nSeparation\nCoupling\nn\nn\n4,1\n2\ny\nnone\nat all\n");
  plot::RCPLT(*dialogue_, x_.data(), y_.data(), 0, io::KEYBOARD);
  EXPECT_EQ(std::string(" X axis limits: "
                        "   0.0000E+00"
                        "   0.0000E+00"
                        "\r\n") +
                kEnterX +
                " Y axis limits: "
                "   0.0000E+00"
                "   0.0000E+00"
                "\r\n" +
                kEnterY +
                " Enter Plot File Name  Enter X axis title\r\n Enter Y axis title\r\n"
                " Add Title?  Add Upper Title? " +
                kSteps + " Enter Pen Number  Label trace? " +
                " Enter upper trace label\r\n Enter lower trace label\r\n",
            take_console());
  // The pen is selected, no curve follows, the legend and the page are drawn.
  auto z = page("z.plt");
  EXPECT_EQ(std::vector<std::string>({"IN;", "SP2;"}) + legend_tokens("none", "at all") +
                axes_tokens("Coupling"),
            tokens(z));
  EXPECT_HP2XX_ACCEPTS(file("z.plt"));
}

TEST_F(RcpltTest, PatternZeroDrawsNoCurveButASolidLegendSample) {
  keyboard("0,10,2\n-1,1,0.5\n" + file("n.plt") +
           "\nSeparation\nCoupling\nn\nn\n3,0\n2\ny\nzero\n\n");
  plot_call();
  auto n = page("n.plt");
  EXPECT_EQ(std::vector<std::string>({"IN;", "SP2;"}) + legend_tokens("zero", " ") +
                axes_tokens("Coupling"),
            tokens(n));
  auto sample = run_after(n, index_of(n, "SI 0.127, 0.167;"));
  ASSERT_GE(sample.size(), 10u);
  for (std::size_t i = 1; i + 1 < sample.size(); ++i) EXPECT_EQ('D', sample[i].pen) << i;
  EXPECT_HP2XX_ACCEPTS(file("n.plt"));
}

}  // namespace
