// The rectangular plot dialogue. Its answers are kept for the whole run, so a
// new page can repeat the layout of the last one and the titles can be
// edited rather than typed again.

#include "plot/rcplt.h"

#include <string>
#include <vector>

#include "io/io.h"
#include "plot/axes.h"
#include "plot/curves.h"
#include "plot/device.h"
#include "plot/prompts.h"
#include "plot/state.h"
#include "plot/titles.h"

namespace plot {

namespace {

constexpr int NAME_WIDTH = 40;

// Text slots with a first-use switch each, handed to TITLL.
enum Slot { X_TITLE, Y_TITLE, LOWER_TITLE, UPPER_TITLE, UPPER_TRACE, LOWER_TRACE, SLOTS };

struct Dialogue {
  int trace = 0;         // trace number on the current page
  int same_layout = -1;  // last answer to " Use same plot layout? "
  int same_page = 0;     // last answer to " Plot on Same Page? "
  float xstart = 0, xstop = 0, xinc = 0;
  float ystart = 0, ystop = 0, yinc = 0;
  std::string file_name = std::string(NAME_WIDTH, ' ');
  std::string xtitle = std::string(LINE_WIDTH, ' ');
  std::string ytitle = std::string(LINE_WIDTH, ' ');
  std::string lower_title = std::string(LINE_WIDTH, ' ');
  std::string upper_title = std::string(LINE_WIDTH, ' ');
  int xtitle_len = 0, ytitle_len = 0, lower_len = 0, upper_len = 0;
  int lower_switch = 0, upper_switch = 0;  // -1: that page title is not drawn
  int steps = 0;
  int pattern = 0;
  int pen = 0;
  int page_label = 0;   // " Label trace? " for the page's first trace
  int trace_label = 0;  // " Label trace? " for the current trace
  std::string upper_label = std::string(UPPER_LABEL_WIDTH, ' ');
  std::string lower_label = std::string(LOWER_LABEL_WIDTH, ' ');
  std::string upper_entry = std::string(LINE_WIDTH, ' ');
  std::string lower_entry = std::string(LINE_WIDTH, ' ');
  int first_use[SLOTS] = {0, 0, 0, 0, 0, 0};
};

Dialogue dlg;

bool yes_to(std::string_view question, int& answer) {
  io::prompt(question);
  return NYES(answer) == 1;
}

void line(std::string_view text) { io::write(io::CONSOLE, text); }

// An axis whose start and stop are equal has no scale.
std::string axis_problem(const std::vector<float>& v) {
  return v[0] == v[1] ? "start and stop are equal" : "";
}

void ask_axis(int lu, std::string_view limits, std::string_view question, std::string_view what,
              float lo, float hi, float& start, float& stop, float& inc) {
  line(io::Record(limits).sci(lo, 13, 4).sci(hi, 13, 4).str());
  const std::vector<float> v = io::ask_reals(lu, question, 3, what, axis_problem);
  start = v[0];
  stop = v[1];
  inc = v[2];
}

// "LB" and the title, then the free-form end of label, at the pen position.
void page_title(const std::string& title, int len, float x, float y) {
  MOVEAP(-1, x, y);
  if (PLOTIF.LUPLOT == 0) return;
  label_record(std::string_view(title).substr(0, static_cast<std::size_t>(len)));
  end_label_free();
}

}  // namespace

void RCPLT(const float* X, const float* Y, int N, int LUIN) {
  Dialogue& d = dlg;
  const int lu = LUIN;
  ++d.trace;

  bool fresh = true;
  bool new_page = true;
  if (d.trace != 1) {
    if (yes_to(" Plot on Same Page? ", d.same_page)) {
      new_page = false;
      fresh = false;
    } else if (yes_to(" Use same plot layout? ", d.same_layout)) {
      d.trace = 1;
      fresh = false;
    }
  }

  if (fresh) {
    // An empty sweep shows zero limits.
    float xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    if (N > 0) {
      xlo = xhi = X[0];
      ylo = yhi = Y[0];
      for (int i = 1; i < N; ++i) {
        if (X[i] < xlo) xlo = X[i];
        if (X[i] > xhi) xhi = X[i];
        if (Y[i] < ylo) ylo = Y[i];
        if (Y[i] > yhi) yhi = Y[i];
      }
    }
    d.trace = 1;
    ask_axis(lu, " X axis limits: ", " Enter X axis: start,stop,label increment ", "X axis", xlo,
             xhi, d.xstart, d.xstop, d.xinc);
    ask_axis(lu, " Y axis limits: ", " Enter Y axis: start,stop,label increment ", "Y axis", ylo,
             yhi, d.ystart, d.ystop, d.yinc);
  }

  if (new_page) {
    // The name is checked as it is given, not when the file is opened after
    // the titles, labels and pen: a name that cannot be used is asked again
    // at the keyboard and reported on its line of the parameter file.
    for (;;) {
      io::prompt(" Enter Plot File Name ");
      d.file_name = io::read_text(lu, NAME_WIDTH, "plot file name");
      if (lu == io::PARAMETER_FILE) line(io::text(d.file_name, NAME_WIDTH));
      const std::string problem = io::check_output_name(io::PLOT_FILE, io::trimmed(d.file_name));
      if (problem.empty()) break;
      io::reject(lu, "plot file name", problem);
    }

    if (d.same_layout != 1) {
      line(" Enter X axis title");
      TITLL(d.xtitle, d.xtitle_len, lu, d.first_use[X_TITLE], "X axis title");
      line(" Enter Y axis title");
      TITLL(d.ytitle, d.ytitle_len, lu, d.first_use[Y_TITLE], "Y axis title");
    }

    int answer = 0;
    if (d.same_layout == 1) {
      if (yes_to(" Change lower title? ", answer)) {
        line(" Enter Lower Title");
        TITLL(d.lower_title, d.lower_len, lu, d.first_use[LOWER_TITLE], "lower title");
        d.lower_switch = 1;
      }
      if (yes_to(" Change or add upper title? ", answer)) {
        line(" Enter upper title ");
        TITLL(d.upper_title, d.upper_len, lu, d.first_use[UPPER_TITLE], "upper title");
        d.upper_switch = 1;
      }
    } else {
      if (yes_to(" Add Title? ", d.lower_switch)) {
        line(" Enter Lower Title");
        TITLL(d.lower_title, d.lower_len, lu, d.first_use[LOWER_TITLE], "lower title");
      }
      if (yes_to(" Add Upper Title? ", d.upper_switch)) {
        line(" Enter Upper Title");
        TITLL(d.upper_title, d.upper_len, lu, d.first_use[UPPER_TITLE], "upper title");
      }
    }
  }

  const std::vector<int> sp = io::ask_ints(lu, " Enter # of steps between data, Plot Pattern ", 2,
                                           "steps between data and plot pattern");
  d.steps = sp[0];
  d.pattern = sp[1];
  PLOTIF.PATINC = d.pattern == 1 ? 0.0f : 0.05f;
  d.pen = io::ask_int(lu, " Enter Pen Number ", "pen number");

  if (d.trace == 1) PINITF(2, d.file_name);

  if (d.trace == 1 || d.page_label == 1) {
    yes_to(" Label trace? ", d.trace_label);
    if (d.trace == 1) d.page_label = d.trace_label;
    if (d.trace_label == 1) {
      int len = 0;
      line(" Enter upper trace label");
      TITLL(d.upper_entry, len, lu, d.first_use[UPPER_TRACE], "upper trace label");
      d.upper_label = d.upper_entry.substr(0, UPPER_LABEL_WIDTH);
      line(" Enter lower trace label");
      TITLL(d.lower_entry, len, lu, d.first_use[LOWER_TRACE], "lower trace label");
      d.lower_label = d.lower_entry.substr(0, LOWER_LABEL_WIDTH);
    }
  }

  // The legend needs room right of and above the frame.
  PlotIf& p = PLOTIF;
  p.XFRMIN = 1.5f;
  p.YFRMIN = 1.2f;
  p.XFRMAX = d.page_label == 1 ? 8.7f : 9.0f;
  p.YFRMAX = d.page_label == 1 ? 6.0f : 6.2f;

  PPEN(d.pen);
  RAPLC(X, Y, N, d.xstart, d.ystart, d.xstop, d.ystop, d.steps, d.pattern);
  if (d.trace_label == 1) {
    p.PATINC = 0.05f;
    TRACEL(d.trace, d.pattern, d.upper_label, d.lower_label);
  }
  if (d.same_page == 1) return;

  // A new page: grid, axes, tick labels and titles over the curve.
  if (p.LUPLOT == io::PLOT_FILE) PPEN(1);
  GRIDL(d.xinc, d.yinc, d.xstart, d.ystart, d.xstop, d.ystop, 1);
  XSCALE(d.xstart, d.xinc, d.xstop);
  YSCALE(d.ystart, d.yinc, d.ystop);
  GRDLB(d.xinc, d.yinc, d.xstart, d.ystart, d.xstop, d.ystop, 1.0f, 1.0f);
  XNAME(d.xtitle, d.xtitle_len);
  YNAME(d.ytitle, d.ytitle_len);

  const float bx = p.XFRMIN + p.CHWID;
  const float by = p.YFRMAX + p.CHHGT / 3.0f;
  if (d.lower_switch != -1) page_title(d.lower_title, d.lower_len, bx, by);
  if (d.upper_switch != -1) {
    const float w = p.CHWID, h = p.CHHGT;
    LTSIZE(1.5f * w, 1.5f * h);
    page_title(d.upper_title, d.upper_len, bx, by + h);
    LTSIZE(w, h);
  }
}

// Back to the state of a fresh run (dialogue and editor prompt). For tests.
void reset_rcplt_for_tests() {
  dlg = Dialogue{};
  reset_titles_for_tests();
}

}  // namespace plot
