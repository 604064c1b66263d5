#include "plot/state.h"

#include "io/io.h"

namespace plot {

PlotIf PLOTIF;
InputL INPUTL;
PlotCC PLOTCC;

void start_program_state() {
  PLOTIF.CHWID = 0.114f;
  PLOTIF.CHHGT = 0.15f;
  INPUTL.LUIN = io::KEYBOARD;
}

}  // namespace plot
