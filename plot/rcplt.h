// The rectangular plot dialogue: one call draws one trace.
#pragma once

#include <string>

#include "plot/curves.h"
#include "plot/prompts.h"
#include "plot/titles.h"

namespace plot {

// Width of the plot file name slot.
inline constexpr int NAME_WIDTH = 40;

// Text slots with a first-use switch each, handed to TITLL.
enum TitleSlot { X_TITLE, Y_TITLE, LOWER_TITLE, UPPER_TITLE, UPPER_TRACE, LOWER_TRACE, SLOTS };

// The state of the dialogue. One lives for the whole run of a program and
// is handed to every call (it is not reset between calls), so that a new
// page can repeat the layout of the last one and the titles can be edited
// rather than typed again.
struct PlotDialogue {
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
  char prompt = '/';  // the title editor's prompt character, shared by every slot
  CurveWork curve;    // the working arrays of RAPLC
};

// Plots Y against X (N points) after a console dialogue whose answers come
// from stream LUIN (5 keyboard, 50 parameter file), with the dialogue state
// d of the run.
void RCPLT(PlotDialogue& d, const float* X, const float* Y, int N, int LUIN);

}  // namespace plot
