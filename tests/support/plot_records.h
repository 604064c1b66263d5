// Reading plot files back in tests: the moves among their records, plotter
// coordinates computed as the device computes them, and the records as a
// string of tokens that shows the drawing order.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct Move {
  char pen;  // 'U' pen up, 'D' pen down
  int x, y;  // plotter units
};

// "PU;PA", int(6), ",", int(6), ";" or its pen-down twin.
bool parse_move(const std::string& record, Move& m);
// The move records among `recs`, in order.
std::vector<Move> moves_of(const std::vector<std::string>& recs);
// The moves from record `from` on, up to the first record that is not a move.
std::vector<Move> moves_from(const std::vector<std::string>& recs, std::size_t from);

// Plotter units of a page position in inches, as the device gets it (a
// single-precision value): one plot unit per thousandth of an inch,
// truncated, then 9999 plot units onto 10160 plotter units with the
// single-precision scale, truncated again.
int plotter(double inches);
// The single-precision scale of that mapping, plot units per plotter unit.
double plotter_scale();

// The records of a plot file as tokens: a run of moves is "M", the label
// ends are "E" (free-form, after titles and tick labels) and "e" (after
// trace labels), the direction records "V" (upwards) and "H" (horizontal);
// every other record stands as written.
std::vector<std::string> tokens(const std::vector<std::string>& recs);

}  // namespace testsupport
