// Answers typed at the keyboard, for tests that run a dialogue in this
// process.
#pragma once

#include <sstream>
#include <string>

#include "io/io.h"

namespace testsupport {

class Keyboard {
 public:
  ~Keyboard() { io::set_keyboard(nullptr); }
  // The keyboard of the io layer now types `text`.
  void type(const std::string& text) {
    in_.str(text);
    in_.clear();
    io::set_keyboard(&in_);
  }

 private:
  std::istringstream in_;
};

}  // namespace testsupport
