// The rectangular plot dialogue, in two steps: the questions (limits, file
// name, titles, pattern and pen, trace labels) and the drawing (the curve
// and its label, then for a new page the frame, grid, ticks, tick labels,
// axis titles and page titles).

#include "plot/rcplt.h"

#include <string>
#include <vector>

#include "io/io.h"
#include "plot/axes.h"
#include "plot/device.h"
#include "plot/state.h"

namespace plot {

namespace {

// How a trace starts: on a page of its own with a fresh layout, on a new
// page with the layout of the last, or on the page already open.
enum class Start { FRESH, SAME_LAYOUT, SAME_PAGE };

bool yes_to(std::string_view question, int& answer) {
  io::prompt(question);
  return NYES(answer) == 1;
}

void line(std::string_view text) { io::write(io::CONSOLE, text); }

// The trace counter moves on; after the first trace of a run the user
// chooses between the open page and a new one.
Start start_trace(PlotDialogue& d) {
  ++d.trace;
  if (d.trace == 1) return Start::FRESH;
  if (yes_to(" Plot on Same Page? ", d.same_page)) return Start::SAME_PAGE;
  if (yes_to(" Use same plot layout? ", d.same_layout)) {
    d.trace = 1;
    return Start::SAME_LAYOUT;
  }
  return Start::FRESH;
}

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

// A fresh layout: the axes, after the range of the data is shown (zero
// limits for an empty sweep).
void ask_axes(PlotDialogue& d, const float* X, const float* Y, int N, int lu) {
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
  ask_axis(lu, " X axis limits: ", " Enter X axis: start,stop,label increment ", "X axis", xlo, xhi,
           d.xstart, d.xstop, d.xinc);
  ask_axis(lu, " Y axis limits: ", " Enter Y axis: start,stop,label increment ", "Y axis", ylo, yhi,
           d.ystart, d.ystop, d.yinc);
}

// The name is checked as it is given, not when the file is opened after
// the titles, labels and pen: a name that cannot be used is asked again at
// the keyboard and reported on its line of the parameter file.
void ask_file_name(PlotDialogue& d, int lu) {
  for (;;) {
    io::prompt(" Enter Plot File Name ");
    d.file_name = io::read_text(lu, NAME_WIDTH, "plot file name");
    if (lu == io::PARAMETER_FILE) line(io::text(d.file_name, NAME_WIDTH));
    const std::string problem = io::check_output_name(io::PLOT_FILE, io::trimmed(d.file_name));
    if (problem.empty()) return;
    io::reject(lu, "plot file name", problem);
  }
}

void ask_lower_title(PlotDialogue& d, int lu) {
  line(" Enter Lower Title");
  TITLL(d.lower_title, d.lower_len, lu, d.first_use[LOWER_TITLE], d.prompt, "lower title");
}

// The page titles: kept or changed on the same layout, added or not on a
// fresh one.
void ask_page_titles(PlotDialogue& d, int lu) {
  int answer = 0;
  if (d.same_layout == 1) {
    if (yes_to(" Change lower title? ", answer)) {
      ask_lower_title(d, lu);
      d.lower_switch = 1;
    }
    if (yes_to(" Change or add upper title? ", answer)) {
      line(" Enter upper title ");
      TITLL(d.upper_title, d.upper_len, lu, d.first_use[UPPER_TITLE], d.prompt, "upper title");
      d.upper_switch = 1;
    }
    return;
  }
  if (yes_to(" Add Title? ", d.lower_switch)) ask_lower_title(d, lu);
  if (yes_to(" Add Upper Title? ", d.upper_switch)) {
    line(" Enter Upper Title");
    TITLL(d.upper_title, d.upper_len, lu, d.first_use[UPPER_TITLE], d.prompt, "upper title");
  }
}

// A new page: its file name, the axis titles unless the layout is kept,
// and the page titles.
void ask_page(PlotDialogue& d, int lu) {
  ask_file_name(d, lu);
  if (d.same_layout != 1) {
    line(" Enter X axis title");
    TITLL(d.xtitle, d.xtitle_len, lu, d.first_use[X_TITLE], d.prompt, "X axis title");
    line(" Enter Y axis title");
    TITLL(d.ytitle, d.ytitle_len, lu, d.first_use[Y_TITLE], d.prompt, "Y axis title");
  }
  ask_page_titles(d, lu);
}

// Every trace: the steps between data points, the line pattern and the pen.
void ask_trace(PlotDialogue& d, int lu) {
  const std::vector<int> sp = io::ask_ints(lu, " Enter # of steps between data, Plot Pattern ", 2,
                                           "steps between data and plot pattern");
  d.steps = sp[0];
  d.pattern = sp[1];
  PLOTIF.PATINC = d.pattern == 1 ? 0.0f : 0.05f;
  d.pen = io::ask_int(lu, " Enter Pen Number ", "pen number");
}

// The trace labels: asked for the first trace of a page, and for later
// ones only when the first was labelled.
void ask_trace_labels(PlotDialogue& d, int lu) {
  if (d.trace != 1 && d.page_label != 1) return;
  yes_to(" Label trace? ", d.trace_label);
  if (d.trace == 1) d.page_label = d.trace_label;
  if (d.trace_label != 1) return;
  int len = 0;
  line(" Enter upper trace label");
  TITLL(d.upper_entry, len, lu, d.first_use[UPPER_TRACE], d.prompt, "upper trace label");
  d.upper_label = d.upper_entry.substr(0, UPPER_LABEL_WIDTH);
  line(" Enter lower trace label");
  TITLL(d.lower_entry, len, lu, d.first_use[LOWER_TRACE], d.prompt, "lower trace label");
  d.lower_label = d.lower_entry.substr(0, LOWER_LABEL_WIDTH);
}

// The frame (with room right of and above it for a legend), the curve in
// the trace's pen and its label.
void draw_trace(PlotDialogue& d, const float* X, const float* Y, int N) {
  PlotIf& p = PLOTIF;
  p.XFRMIN = 1.5f;
  p.YFRMIN = 1.2f;
  p.XFRMAX = d.page_label == 1 ? 8.7f : 9.0f;
  p.YFRMAX = d.page_label == 1 ? 6.0f : 6.2f;
  PPEN(d.pen);
  RAPLC(d.curve, X, Y, N, d.xstart, d.ystart, d.xstop, d.ystop, d.steps, d.pattern);
  if (d.trace_label == 1) {
    p.PATINC = 0.05f;
    TRACEL(d.trace, d.pattern, d.upper_label, d.lower_label);
  }
}

// "LB" and the title, then the free-form end of label, at the pen position.
void page_title(const std::string& title, int len, float x, float y) {
  MOVEAP(-1, x, y);
  if (PLOTIF.LUPLOT == 0) return;
  label_record(std::string_view(title).substr(0, static_cast<std::size_t>(len)));
  end_label_free();
}

// A new page: grid, axes, tick labels and titles over the curve.
void draw_page(const PlotDialogue& d) {
  const PlotIf& p = PLOTIF;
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

}  // namespace

void RCPLT(PlotDialogue& d, const float* X, const float* Y, int N, int LUIN) {
  const Start start = start_trace(d);
  if (start == Start::FRESH) ask_axes(d, X, Y, N, LUIN);
  if (start != Start::SAME_PAGE) ask_page(d, LUIN);
  ask_trace(d, LUIN);
  if (d.trace == 1) PINITF(2, d.file_name);
  ask_trace_labels(d, LUIN);
  draw_trace(d, X, Y, N);
  if (d.same_page == 1) return;
  draw_page(d);
}

}  // namespace plot
