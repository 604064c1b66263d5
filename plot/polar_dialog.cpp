// The polar pattern dialogues: start a plot file with a fresh chart, or add
// another pattern to the chart already drawn. Each keeps its own opened
// state for the run; they share the one plot stream.

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "io/io.h"
#include "plot/device.h"
#include "plot/polar.h"
#include "plot/prompts.h"
#include "plot/state.h"

namespace plot {

namespace {

// Every chart of these dialogues: centre (5.1, 4.0), radius 3.75 inches.
constexpr float CHART_XC = 5.1f;
constexpr float CHART_YC = 4.0f;
constexpr float CHART_RAD = 3.75f;
// Dash step of the fixed-step dialogues.
constexpr float DASH_STEP = 0.05f;

// What one dialogue keeps from call to call.
struct PatternDialog {
  int opened = 0;
  std::string name = std::string(40, ' ');
  bool named = false;
  int pattern = 1;
  int pen = 1;
  int scale = 1;
};

PatternDialog ppatp_state;
PatternDialog ppath_state;  // its opened state is PLOTCC.KPOPEN
PatternDialog ppatq_state;

void ask(std::string_view text) { io::prompt(text); }

std::string read_name(int LUIN) {
  std::string name = io::read_text(LUIN, 40, "plot file name");
  if (LUIN == io::PARAMETER_FILE) io::write(io::CONSOLE, io::text(name, 40));
  return name;
}

int read_one_int(int LUIN, std::string_view what) {
  const int v = io::read_int(LUIN, what);
  if (LUIN == io::PARAMETER_FILE) io::echo_ints(std::span<const int>(&v, 1));
  return v;
}

void read_pattern_and_pen(int LUIN, PatternDialog& d) {
  const std::vector<int> v = io::read_ints(LUIN, 2, "plot pattern and pen number");
  if (LUIN == io::PARAMETER_FILE) io::echo_ints(v);
  d.pattern = v[0];
  d.pen = v[1];
}

// Dashes of 0.05 inch, or one straight move per point for a solid line.
void fixed_step(const PatternDialog& d) { PLOTIF.PATINC = d.pattern == 1 ? 0.0f : DASH_STEP; }

// A pattern number and a real step length given on one line.
void read_pattern_and_step(int LUIN, PatternDialog& d) {
  const std::string what = "plot pattern and plotter increment";
  const std::vector<float> v = io::read_reals(LUIN, 2, what);
  const float p = v[0];
  if (!(std::trunc(p) == p && std::fabs(p) <= 1.0e6f)) {
    throw io::Error("cannot read " + what + " from " + io::describe(LUIN) + ", line " +
                    std::to_string(io::last_line(LUIN)) + ": the pattern number '" +
                    io::free_real(p) + "' is not an integer");
  }
  d.pattern = static_cast<int>(p);
  PLOTIF.PATINC = v[1];
  if (LUIN == io::PARAMETER_FILE) {
    std::string echo(" ");
    echo.append(std::to_string(d.pattern)).append(" ").append(io::free_real(v[1]));
    io::write(io::CONSOLE, echo);
  }
}

void select_pen(int pen) {
  int iud = 0, isel = 0, ix = pen, iy = 0;
  SPLOT(1, iud, isel, ix, iy);
}

// The question that offers the chart already drawn, once the dialogue has
// started a plot file: true for a yes.
bool same_page(const PatternDialog& d, std::string_view question) {
  if (d.opened == 0) return false;
  ask(question);
  int ans = 0;
  return NYES(ans) == 1;
}

// Another pattern on the same chart: pattern and pen on one line.
void same_chart(int LUIN, PatternDialog& d, int IDEV, bool prompts) {
  if (prompts) ask(" Enter Plot Pattern, Pen Number ");
  read_pattern_and_pen(LUIN, d);
  if (IDEV == 2) select_pen(d.pen);
}

void ask_name(int LUIN, PatternDialog& d) {
  ask(" Enter Plot File Name ");
  d.name = read_name(LUIN);
  d.named = true;
}

// Pattern and pen of a new chart, with the fixed dash step.
void fixed_step_questions(int LUIN, PatternDialog& d) {
  d.scale = 1;
  ask(" Enter Plot Pattern ");
  d.pattern = read_one_int(LUIN, "plot pattern");
  fixed_step(d);
  ask(" Enter pen number ");
  d.pen = read_one_int(LUIN, "pen number");
}

// A new plot file: the chart in pen 1, then the pattern's pen.
void start_chart(int IDEV, const PatternDialog& d, void (*chart)(float, float, float)) {
  PINITF(IDEV, d.name);
  PPEN(1);
  chart(CHART_XC, CHART_YC, CHART_RAD);
  PPEN(d.pen);
}

}  // namespace

void PPATP(float TH1, float TH2, float DTH, std::span<const float> P, float PMAX, int& IDEV,
           int LUIN) {
  PatternDialog& d = ppatp_state;
  if (same_page(d, " Plot on same page? ")) {
    same_chart(LUIN, d, IDEV, true);
    fixed_step(d);
  } else {
    IDEV = 2;
    d.opened = 2;
    ask_name(LUIN, d);
    fixed_step_questions(LUIN, d);
    start_chart(IDEV, d, SACHART);
  }
  APPLP(TH1, TH2, DTH, P, d.scale, PMAX, d.pattern, CHART_RAD, CHART_XC, CHART_YC, 0.0f);
}

void PPATH(float TH1, float TH2, float DTH, std::span<const float> P, float PMAX, int& IDEV,
           int LUIN) {
  PatternDialog& d = ppath_state;
  // Stream 500 asks only for the file name.
  const bool prompts = LUIN != 500;
  bool same = false;
  if (PLOTCC.KPOPEN != 0) {
    if (prompts) ask(" Enter 1 for Same Coordinates ");
    same = read_one_int(LUIN, "answer for the same coordinates") == 1;
  }
  if (same) {
    same_chart(LUIN, d, IDEV, prompts);
  } else {
    IDEV = 2;
    PLOTCC.KPOPEN = 2;
    ask_name(LUIN, d);
    d.scale = 1;
    if (prompts) ask(" Enter Plot Pattern, Plotter Incr (in.) ");
    read_pattern_and_step(LUIN, d);
    if (prompts) ask(" Enter pen number ");
    d.pen = read_one_int(LUIN, "pen number");
    start_chart(IDEV, d, SACHARH);
  }
  APPLP(TH1, TH2, DTH, P, d.scale, PMAX, d.pattern, CHART_RAD, CHART_XC, CHART_YC, 0.0f);
}

void PPATQ(float TH1, float TH2, float DTH, std::span<const float> P, float PMAX, int& IDEV,
           int LUIN) {
  PatternDialog& d = ppatq_state;
  if (same_page(d, " Same Coordinates? ")) {
    same_chart(LUIN, d, IDEV, true);
    fixed_step(d);
  } else {
    // Only a plot file asks for a name; any other device reopens the name
    // kept from before, and with none kept there is nothing to open. The
    // screen (1) is left to the device layer, which refuses it.
    if (IDEV != 2 && IDEV != 1 && !d.named) {
      throw io::Error("PPATQ: device " + std::to_string(IDEV) +
                      " is not a plot file and no plot file name was given "
                      "before");
    }
    d.opened = 2;
    if (IDEV == 2) ask_name(LUIN, d);
    fixed_step_questions(LUIN, d);
    start_chart(IDEV, d, SACHART);
  }
  APATQ(TH1, TH2, DTH, P, d.scale, PMAX, d.pattern, CHART_RAD, CHART_XC, CHART_YC, 0.0f);
}

void PPATR(float TH1, float TH2, float DTH, std::span<const float> P, float PMAX, int NPAT,
           int IPEN, int ICHART) {
  if (!io::is_open(io::PLOT_FILE)) {
    throw io::Error("PPATR: no plot file is open to draw the pattern into");
  }
  if (ICHART == 1) {
    PPEN(1);
    SACHART(CHART_XC, CHART_YC, CHART_RAD);
  }
  PPEN(IPEN);
  APATQ(TH1, TH2, DTH, P, 1, PMAX, NPAT, CHART_RAD, CHART_XC, CHART_YC, 0.0f);
}

void reset_polar_for_tests() {
  ppatp_state = PatternDialog{};
  ppath_state = PatternDialog{};
  ppatq_state = PatternDialog{};
}

}  // namespace plot
