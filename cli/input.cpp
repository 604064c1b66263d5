#include "cli/input.h"

#include <string>

#include "cli/csv.h"
#include "cli/options.h"
#include "io/answers.h"
#include "io/io.h"

namespace cli {

void choose_input(const InputQuestions& q) {
  std::string name = options().parameter_file;
  if (name.empty()) {
    io::prompt(q.choice_prompt);
    if (io::read_int(io::KEYBOARD, q.choice_what) != 1) {
      csv_start_requested();
      return;
    }
    if (!q.name_prompt.empty()) io::prompt(q.name_prompt);
    name = io::trimmed(io::read_text(io::KEYBOARD, 40, q.name_what));
  }
  io::open_input(io::PARAMETER_FILE, name);
  io::INPUTL.LUIN = io::PARAMETER_FILE;
  // The outputs of the command line once the input is open.
  csv_start_requested();
}

}  // namespace cli
