// The first question of every program: answers from the keyboard or from a
// parameter file. A parameter file named on the command line is taken
// without asking.
#pragma once

#include <string_view>

namespace cli {

struct InputQuestions {
  std::string_view choice_prompt;  // "0 keyboard, 1 file" question
  std::string_view choice_what;    // how an error report names that answer
  std::string_view name_prompt;    // written before the file name is read ("" for none)
  std::string_view name_what;      // how an error report names the file name
};

// Asks the questions at the keyboard (or takes the file of the command line)
// and, for a parameter file, opens it as stream 50 and reads every later
// answer from it. Then opens the CSV file the command line asked for.
void choose_input(const InputQuestions& q);

}  // namespace cli
