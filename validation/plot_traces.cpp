// Draws the traces of one comparison page through the rectangular plot
// dialogue, so that the pages of the validation are drawn by the suite's own
// plot library: the suite's curve and the reference's, each a trace with its
// label, on one page.
//
//   plot_traces [--svg] TRACES ANSWERS
//
// TRACES holds the traces in the order they are drawn: for each, a line with
// its point count n, then n lines "x y". ANSWERS holds the answers of the
// plot dialogue for all the traces in turn, as a parameter file of the
// programs holds them: the first trace sets up the page (axes, plot file,
// titles), each later one answers " Plot on Same Page? " with yes. With
// --svg the page is also drawn as SVG, beside the plot file.

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "io/answers.h"
#include "io/io.h"
#include "plot/device.h"
#include "plot/rcplt.h"
#include "plot/state.h"
#include "plot/svg.h"

namespace {

// A sweep of the programs holds at most this many separations.
constexpr int MAX_POINTS = 1001;

struct Trace {
  std::vector<float> x, y;
};

std::vector<Trace> read_traces(const std::string& name) {
  std::ifstream in(name);
  if (!in) throw io::Error("cannot open trace file '" + name + "'");
  std::vector<Trace> traces;
  int line = 0;
  std::string text;
  auto fail = [&](const std::string& what) {
    throw io::Error("trace file '" + name + "', line " + std::to_string(line) + ": " + what);
  };
  while (std::getline(in, text)) {
    ++line;
    std::istringstream count_line(text);
    int n = 0;
    if (!(count_line >> n)) {
      if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
      fail("a point count was expected");
    }
    if (n < 1 || n > MAX_POINTS) fail("the point count must be 1 to 1001");
    Trace t;
    for (int k = 0; k < n; ++k) {
      ++line;
      float x = 0, y = 0;
      if (!std::getline(in, text)) fail("the file ends inside a trace");
      std::istringstream point(text);
      if (!(point >> x >> y)) fail("two numbers x y were expected");
      t.x.push_back(x);
      t.y.push_back(y);
    }
    traces.push_back(std::move(t));
  }
  if (traces.empty()) throw io::Error("trace file '" + name + "' holds no trace");
  return traces;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--svg") {
      plot::svg_enable(true);
    } else if (!arg.empty() && arg[0] == '-') {
      files.clear();
      break;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) {
    std::cerr << "usage: plot_traces [--svg] TRACES ANSWERS\n";
    return 2;
  }
  return io::run_program([&] {
    plot::start_program_state();
    const std::vector<Trace> traces = read_traces(files[0]);
    io::open_input(io::PARAMETER_FILE, files[1]);
    io::INPUTL.LUIN = io::PARAMETER_FILE;
    // One dialogue for every trace: the later ones go onto the same page.
    const auto dialogue = std::make_unique<plot::PlotDialogue>();
    for (const Trace& t : traces) {
      plot::RCPLT(*dialogue, t.x.data(), t.y.data(), static_cast<int>(t.x.size()), io::INPUTL.LUIN);
    }
    plot::svg_end_page();
  });
}
