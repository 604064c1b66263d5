// Axis titles, legend entries and the text entry with its editor.

#include "plot/titles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "io/io.h"
#include "plot/state.h"
#include "plot_files.h"
#include "tests/support/e2e.h"
#include "tests/support/keyboard.h"

namespace {

using plottest::Move;
using plottest::plotter;

std::string pad(const std::string& s, std::size_t w) { return s + std::string(w - s.size(), ' '); }

// Frame from (1, 1) to (9, 6), the start character cell 0.114 x 0.15 in.
class TitlesTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = plottest::start_page(console_, "titles"); }
  void TearDown() override {
    plottest::expect_hp2xx_reads_all();
    io::reset();
  }

  std::vector<std::string> records() { return plottest::page_records(path_); }

  // The editor's prompt character, kept from call to call as a run keeps it.
  char prompt_ = '/';

  static void expect_move(const std::string& rec, char pen, double x, double y) {
    auto m = plottest::moves_of({rec});
    ASSERT_EQ(1u, m.size()) << rec;
    EXPECT_EQ(pen, m[0].pen);
    EXPECT_NEAR(plotter(x), m[0].x, 1) << "x " << x;
    EXPECT_NEAR(plotter(y), m[0].y, 1) << "y " << y;
  }

  void keyboard(const std::string& text) { keyboard_.type(text); }

  std::ostringstream console_;
  testsupport::Keyboard keyboard_;
  std::string path_;
};

TEST_F(TitlesTest, AxisTitlesAreCentredOnTheirAxes) {
  const std::string title = pad("Separation (cm)", 76);
  plot::XNAME(title, 15);
  plot::YNAME(title, 15);
  plot::XNAME(std::string(76, ' '), 0);
  auto r = records();
  ASSERT_EQ(3u + 5u + 3u, r.size());
  // Below the X axis: half the title's width left of the middle, 2.5 heights
  // down.
  expect_move(r[0], 'U', 5 - 15 * 0.114 / 2, 1 - 2.5 * 0.15);
  EXPECT_EQ("LBSeparation (cm)", r[1]);
  EXPECT_EQ(" \x03", r[2]);
  // Left of the Y axis, reading upwards, centred on it.
  expect_move(r[3], 'U', 1 - 1.7 * 0.15, (1 + 6 - 15 * 0.114) / 2);
  EXPECT_EQ(" DI0.,1.", r[4]);
  EXPECT_EQ("LBSeparation (cm)", r[5]);
  EXPECT_EQ(" \x03", r[6]);
  EXPECT_EQ(" DI1.,0.", r[7]);
  // A blank title: the label record holds "LB" alone.
  expect_move(r[8], 'U', 5, 1 - 2.5 * 0.15);
  EXPECT_EQ("LB", r[9]);
  EXPECT_EQ(" \x03", r[10]);
}

TEST_F(TitlesTest, AxisTitlesGoToThePlotStreamOnly) {
  plot::PLOTIF.LUPLOT = 0;
  plot::XNAME(pad("X", 76), 1);
  plot::YNAME(pad("Y", 76), 1);
  EXPECT_TRUE(records().empty());
}

TEST_F(TitlesTest, TraceLabelHasASampleAndTwoLinesInSmallCharacters) {
  plot::PLOTIF.PATINC = 0.05f;
  plot::TRACEL(1, 2, pad("Coupling", 16), pad("E-plane, 3 GHz", 20));
  auto r = records();
  // Two thirds of the start cell: 0.076 x 0.1 in, in centimetres.
  ASSERT_GE(r.size(), 10u);
  EXPECT_EQ("SI 0.127, 0.167;", r.front());
  EXPECT_EQ("SI 0.190, 0.250;", r.back());
  const double w = 0.076, h = 0.1;
  const double x0 = 9 + 1.5 * w, y0 = 6 - 1.5 * h;
  expect_move(r[1], 'U', x0, y0);
  // The sample: 9 steps of 0.05 in along y0 with pattern 2, then the pen-up
  // move to the upper label.
  std::size_t i = 2;
  std::vector<Move> run;
  while (i < r.size() && r[i].rfind("P", 0) == 0) {
    auto m = plottest::moves_of({r[i++]});
    ASSERT_EQ(1u, m.size());
    run.push_back(m[0]);
  }
  ASSERT_EQ(i, r.size() - 7);
  // 0.45 in in steps of 0.05: the dashed move draws 8 or 9 of them, as its
  // single-precision remainder falls.
  ASSERT_GE(run.size(), 9u);
  ASSERT_LE(run.size(), 10u);
  std::string pens;
  for (std::size_t k = 0; k + 1 < run.size(); ++k) {
    EXPECT_NEAR(plotter(x0 + 0.05 * static_cast<double>(k + 1)), run[k].x, 1);
    EXPECT_NEAR(plotter(y0), run[k].y, 1);
    pens += run[k].pen;
  }
  EXPECT_EQ("DUDUDUDU", pens.substr(0, 8));
  EXPECT_EQ('U', run.back().pen);
  EXPECT_NEAR(plotter(x0 + 9 * 0.05 + w / 2), run.back().x, 1);
  EXPECT_NEAR(plotter(y0 - h / 2), run.back().y, 1);
  EXPECT_EQ("DI1.,0.;LBCoupling", r[i]);
  EXPECT_EQ("\x03", r[i + 1]);
  expect_move(r[i + 2], 'U', x0, y0 - h / 2 - h);  // under the sample's start
  EXPECT_EQ("DI1.,0.;LBE-plane, 3 GHz", r[i + 3]);
  EXPECT_EQ("\x03", r[i + 4]);
  expect_move(r[i + 5], 'U', x0, y0 - h / 2 - h);
  EXPECT_EQ(0.114f, plot::PLOTIF.CHWID);
  EXPECT_EQ(0.15f, plot::PLOTIF.CHHGT);
}

// The label lines and sample pens of one TRACEL call.
struct Legend {
  std::vector<std::string> labels;
  std::string sample;  // pens of the moves between the pen-up and the label
  int y0 = 0;          // plotter y of the sample
};
Legend legend_of(const std::vector<std::string>& r) {
  Legend g;
  bool in_sample = false;
  for (const auto& rec : r) {
    if (rec.rfind("DI1.,0.;LB", 0) == 0) {
      g.labels.push_back(rec.substr(10));
      in_sample = false;
      continue;
    }
    auto m = plottest::moves_of({rec});
    if (m.empty()) continue;
    if (g.labels.empty() && !in_sample && g.sample.empty()) {
      in_sample = true;
      g.y0 = m[0].y;
      continue;
    }
    if (in_sample) g.sample += m[0].pen;
  }
  if (!g.sample.empty()) g.sample.pop_back();  // the move to the label
  return g;
}

TEST_F(TitlesTest, TraceLabelTextsAndPlaces) {
  struct Case {
    int trace, pattern;
    std::string upper, lower;
    std::vector<std::string> labels;
    double y0;  // inches
  };
  const std::string u16 = "ABCDEFGHIJKLMNOP", l20 = "abcdefghijklmnopqrst";
  const Case cases[] = {
      // All blank: one blank each.
      {1, 2, std::string(16, ' '), std::string(20, ' '), {" ", " "}, 5.85},
      // Exactly 16 and 20 characters are written whole; more is cut.
      {2, 2, u16, l20, {u16, l20}, 5.85 - 0.3},
      {3, 2, u16 + "QRS", l20 + "uvw", {u16, l20}, 5.85 - 0.6},
      // Fourth trace: 3 x 3 x 0.1 = 0.9 in below the first.
      {4, 2, "  x ", " y", {"  x", " y"}, 5.85 - 0.9},
  };
  for (const auto& c : cases) {
    path_ = plottest::open_plot("legend");
    plot::PLOTIF.PATINC = 0.05f;
    plot::TRACEL(c.trace, c.pattern, c.upper, c.lower);
    Legend g = legend_of(records());
    EXPECT_EQ(c.labels, g.labels) << "trace " << c.trace;
    EXPECT_NEAR(plotter(c.y0), g.y0, 1) << "trace " << c.trace;
  }
}

TEST_F(TitlesTest, PatternBelowOneGetsASolidSample) {
  for (int pattern : {0, -3, 1}) {
    path_ = plottest::open_plot("solid");
    plot::PLOTIF.PATINC = 0.05f;
    plot::TRACEL(1, pattern, "solid", "sample");
    Legend g = legend_of(records());
    ASSERT_GE(g.sample.size(), 8u) << pattern;
    EXPECT_EQ(std::string(g.sample.size(), 'D'), g.sample) << "pattern " << pattern;
  }
}

TEST_F(TitlesTest, FirstEntryReadsALineAndLaterOnesEditAtTheKeyboard) {
  keyboard("Coupling of two dipoles\nRNew title\nE\nP/////X\nE\n");
  std::string slot(76, ' ');
  int len = -1, first = 0;
  plot::TITLL(slot, len, io::KEYBOARD, first, prompt_);
  EXPECT_EQ(pad("Coupling of two dipoles", 76), slot);
  EXPECT_EQ(23, len);
  EXPECT_EQ(1, first);
  EXPECT_EQ("", console_.str());  // nothing is echoed at the keyboard

  // The held text is shown from column 4; each command gets the prompt.
  plot::TITLL(slot, len, io::KEYBOARD, first, prompt_);
  EXPECT_EQ(pad("New title", 76), slot);
  EXPECT_EQ(9, len);
  EXPECT_EQ("   " + pad("Coupling of two dipoles", 76) + "\r\n /" + " /", console_.str());

  console_.str("");
  plot::TITLL(slot, len, io::KEYBOARD, first, prompt_);
  EXPECT_EQ(pad("New tXtle", 76), slot);
  EXPECT_EQ("   " + pad("New title", 76) + "\r\n /" + "   " + pad("New tXtle", 76) + "\r\n /",
            console_.str());
}

TEST_F(TitlesTest, PromptCharacterIsKeptForAllSlotsAndLaterEdits) {
  keyboard("first\nsecond\nX.\nE\nP..Z\nE\n");
  std::string a(76, ' '), b(76, ' ');
  int la = 0, lb = 0, fa = 0, fb = 0;
  plot::TITLL(a, la, io::KEYBOARD, fa, prompt_);
  plot::TITLL(b, lb, io::KEYBOARD, fb, prompt_);
  plot::TITLL(a, la, io::KEYBOARD, fa, prompt_);  // "X." makes "." the prompt
  EXPECT_EQ('.', prompt_);
  console_.str("");
  plot::TITLL(b, lb, io::KEYBOARD, fb, prompt_);  // another slot, the same prompt
  EXPECT_EQ(pad("seZond", 76), b);
  EXPECT_EQ("   " + pad("second", 76) + "\r\n ." + "   " + pad("seZond", 76) + "\r\n .",
            console_.str());
  EXPECT_EQ(pad("first", 76), a);
}

TEST_F(TitlesTest, ParameterFileEntriesAreReadWholeAndEchoed) {
  const std::string dir = testsupport::make_temp_dir("titll");
  testsupport::write_file(dir + "/p", "Upper title\r\n\r\n" + std::string(80, 'x') + "\n");
  io::open_input(io::PARAMETER_FILE, dir + "/p");
  std::string slot(76, ' ');
  int len = -1, first = 1;  // entered before: still read, never edited
  plot::TITLL(slot, len, io::PARAMETER_FILE, first, prompt_);
  EXPECT_EQ(11, len);
  plot::TITLL(slot, len, io::PARAMETER_FILE, first, prompt_);
  EXPECT_EQ(0, len);  // a blank line
  EXPECT_EQ(std::string(76, ' '), slot);
  plot::TITLL(slot, len, io::PARAMETER_FILE, first, prompt_);
  EXPECT_EQ(76, len);  // a longer line is cut to the slot
  EXPECT_EQ(pad("Upper title", 76) + "\r\n" + std::string(76, ' ') + "\r\n" + std::string(76, 'x') +
                "\r\n",
            console_.str());
  EXPECT_EQ(1, first);
}

}  // namespace
