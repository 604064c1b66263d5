// Process-wide state shared by the plot library and the programs. The
// stream the answers come from, INPUTL, is the io layer's (io/answers.h).
#pragma once

namespace plot {

// Page frame, character cell, data-to-page mapping, dash step, plot stream.
struct PlotIf {
  float XFRMIN = 0, YFRMIN = 0, XFRMAX = 0, YFRMAX = 0;
  float CHWID = 0, CHHGT = 0;
  float XAXMIN = 0, YAXMIN = 0, XPERU = 0, YPERU = 0;
  float PATINC = 0;
  int LUPLOT = 0;
};

// Opened flag of the half-chart polar dialogue: 0, then 2.
struct PlotCC {
  int KPOPEN = 0;
};

extern PlotIf PLOTIF;
extern PlotCC PLOTCC;

// What every program does first, before any prompt: character cell
// 0.114 x 0.15 inches and answers from the keyboard (io::INPUTL).
void start_program_state();

}  // namespace plot
