/*
 * Holds the shared plot state; start_program_state changes only the character cell and input
 * stream.
 */
#include "plot/state.h"

#include "io/answers.h"
#include "io/io.h"

namespace plot {

PlotIf PLOTIF;
PlotCC PLOTCC;

void start_program_state() {
  PLOTIF.CHWID = 0.114f;
  PLOTIF.CHHGT = 0.15f;
  io::INPUTL.LUIN = io::KEYBOARD;
}

}  // namespace plot
