#include "cli/options.h"

namespace cli {

namespace {
Options current;
}

const Options& options() { return current; }

void set_options(const Options& o) { current = o; }

std::string unit_name(std::string_view label) {
  std::string name;
  for (char c : label) {
    if (c != ' ' && c != '.') name += c;
  }
  return name;
}

}  // namespace cli
