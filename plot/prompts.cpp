/*
 * Turns typed answers into a yes, no or neither code, and edits a title line one command at a
 * time. Nothing is kept between calls: the line and the prompt character live with the caller, who
 * repeats EDITC until ISTAT is 5. EDITC brings command and line to fixed widths first, so that the
 * edit can work by column.
 */
#include "plot/prompts.h"

#include <array>

#include "io/answers.h"
#include "io/io.h"

namespace plot {

int NYES(int& IANS) {
  const int unit = io::INPUTL.LUIN;
  std::string answer = io::read_text(unit, 20, "a yes/no answer");
  if (unit == io::PARAMETER_FILE) io::write(io::CONSOLE, answer);
  int result = 0;
  // The first deciding letter wins, wherever it stands: "maybe" gives 1 through its y, "ok" gives
  // 0.
  for (char c : answer) {
    if (c == 'y' || c == 'Y' || c == 's' || c == 'S' || c == 'd' || c == 'D' || c == 'j' ||
        c == 'J') {
      result = 1;
      break;
    }
    if (c == 'n' || c == 'N') {
      result = -1;
      break;
    }
  }
  IANS = result;
  return result;
}

bool yes() {
  int answer = 0;
  return NYES(answer) == 1;
}

namespace {

constexpr char CTRL_S = 19;  // insert the rest of the command
constexpr char CTRL_T = 20;  // delete the rest of the line
constexpr char CTRL_D = 4;   // delete one character

constexpr std::array<const char*, 10> HELP = {
    " Editer Commands",
    "   ?  . . . . List Commands",
    "   R  . . . . Replace Pending Line with Text",
    "   P  . . . . Edit Pending Line",
    "     Prompt . Retain Text",
    "     CTRL S . Insert Text",
    "     CTRL T . Delete Remaining Text",
    "     CTRL D . Delete Character",
    "   X  . . . . Change Prompt Character",
    "   E  . . . . End Edit",
};

// Edits the pending line under the command; columns are counted from 1 as
// the user sees them, the command letter in column 1.
std::string edit_pending(const std::string& cmd, int last, const std::string& old, char pch) {
  std::string line(LINE_WIDTH, ' ');
  auto old_at = [&](int col) { return col >= 1 && col <= LINE_WIDTH ? old[col - 1] : ' '; };
  auto put = [&](int col, char c) {
    if (col >= 1 && col <= LINE_WIDTH) line[col - 1] = c;
  };
  // j is the next column to write, i the next command column and ndel the old characters dropped
  // so far, so old text is read at j + ndel. With ABCDE pending, P, two prompt characters and CTRL
  // D copy A and B, skip C and leave ABDE.
  int j = 1, i = 2, ndel = 0;
  int k = 0;  // where the tail of the old line continues
  bool tail = true;
  bool inserted = false;
  while (i <= last) {
    char c = cmd[i - 1];
    if (c == pch) {
      put(j, old_at(j + ndel));
      ++i;
      ++j;
    } else if (c == CTRL_S) {
      // The old tail resumes where the insertion began: ABCD with P, one prompt character, CTRL S
      // and xy becomes AxyBCD.
      k = j;
      for (++i; i <= last; ++i) put(j++, cmd[i - 1]);
      inserted = true;
      break;
    } else if (c == CTRL_T) {
      tail = false;
      break;
    } else if (c == CTRL_D) {
      ++i;
      ++ndel;
    } else {
      put(j, c);
      ++i;
      ++j;
    }
  }
  if (tail) {
    if (!inserted) k = j;
    for (int col = k + ndel; col <= LINE_WIDTH && j <= LINE_WIDTH; ++col) put(j++, old_at(col));
  }
  // Columns after the last one written stay blank, so deletions close up.
  for (int col = j; col <= LINE_WIDTH; ++col) put(col, ' ');
  return line;
}

}  // namespace

void EDITC(std::string_view CMD, std::string& LINE, int& ISTAT, char& PCH) {
  const std::string cmd = io::text(CMD, COMMAND_WIDTH);
  const std::string old = io::text(LINE, LINE_WIDTH);
  ISTAT = 0;
  // Trailing blanks do not count as edits, and command columns past LINE_WIDTH are ignored.
  const int last = io::text_length(std::string_view(cmd).substr(0, LINE_WIDTH));
  switch (cmd[0]) {
    case 'P':
    case 'p':
      LINE = edit_pending(cmd, last, old, PCH);
      io::write(io::CONSOLE, io::Record().skip(3).text(LINE, LINE_WIDTH));
      break;
    case 'R':
    case 'r':
      // R alone blanks the line.
      LINE =
          io::text(last >= 2 ? cmd.substr(1, static_cast<std::size_t>(last - 1)) : "", LINE_WIDTH);
      break;
    case 'X':
    case 'x':
      PCH = cmd[1];
      break;
    case 'E':
    case 'e':
      ISTAT = 5;
      break;
    case '?':
      for (const char* h : HELP) io::write(io::CONSOLE, h);
      break;
    default:
      ISTAT = -1;
      break;
  }
}

}  // namespace plot
