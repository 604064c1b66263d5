// The stream every answer of a dialogue is read from, the program's and the
// plot library's alike: 5 the keyboard, 50 the parameter file. A program
// sets it to the keyboard at start and to the parameter file once it has
// opened one.
#pragma once

namespace io {

struct InputL {
  int LUIN = 0;
};

extern InputL INPUTL;

}  // namespace io
