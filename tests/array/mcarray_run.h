// What the tests of mcarray share: the program, the shipped examples, and
// the files a run leaves in its folder (the runner's own dot files aside).
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/e2e.h"

namespace mcarray_test {

inline std::string exe() { return testsupport::exe_path("mcarray"); }

inline std::string example(const std::string& name) {
  return std::string(MC_SOURCE_DIR) + "/examples/" + name;
}

inline std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n[0] != '.') names.insert(n);
  }
  return names;
}

}  // namespace mcarray_test
