/*
 * Reads plot records back into data a test can compare: the pen moves with their coordinates, or a
 * token list that keeps the drawing order without them. Both recognise a move through parse_move,
 * so a single pattern decides what counts as one.
 */
#include "tests/support/plot_records.h"

#include <cmath>
#include <regex>
#include <utility>

namespace testsupport {

bool parse_move(const std::string& record, Move& m) {
  // Each coordinate is exactly six characters wide, padded with blanks on the left, which stoi
  // skips: "   -45" gives -45.
  static const std::regex form("P([UD]);PA([ -][ 0-9-]{4}[0-9]),([ -][ 0-9-]{4}[0-9]);");
  std::smatch g;
  if (!std::regex_match(record, g, form)) return false;
  m = {g[1].str()[0], std::stoi(g[2].str()), std::stoi(g[3].str())};
  return true;
}

std::vector<Move> moves_of(const std::vector<std::string>& recs) {
  std::vector<Move> moves;
  Move m;
  for (const std::string& r : recs) {
    if (parse_move(r, m)) moves.push_back(m);
  }
  return moves;
}

std::vector<Move> moves_from(const std::vector<std::string>& recs, std::size_t from) {
  std::vector<Move> run;
  Move m;
  for (std::size_t i = from; i < recs.size() && parse_move(recs[i], m); ++i) run.push_back(m);
  return run;
}

double plotter_scale() { return static_cast<float>(9999.0 / 10160.0); }

int plotter(double inches) {
  // Narrowing to float comes before the first truncation because it can change the result. One
  // inch gives 1000 units, then 1000 / 0.98415 = 1016.1, cut to 1016.
  const double units = std::trunc(static_cast<double>(static_cast<float>(inches)) * 1000.0);
  return static_cast<int>(std::trunc(units / plotter_scale()));
}

namespace {

// The token of one record: the record itself unless it is one of the kinds
// named above.
std::string token(const std::string& r) {
  Move m;
  if (parse_move(r, m)) return "M";
  if (r == " \x03") return "E";
  if (r == "\x03") return "e";
  if (r == " DI0.,1.") return "V";
  if (r == " DI1.,0.") return "H";
  return r;
}

}  // namespace

std::vector<std::string> tokens(const std::vector<std::string>& recs) {
  std::vector<std::string> t;
  for (const std::string& r : recs) {
    std::string k = token(r);
    if (k == "M" && !t.empty() && t.back() == "M") continue;
    t.push_back(std::move(k));
  }
  return t;
}

}  // namespace testsupport
