/*
 * Checks the yes/no reader and the pending-line editor by feeding them scripted input and
 * comparing return values, edited text and exact console bytes. The fixture resets the io state
 * around each test and points console output at a string stream. NYES reads lines from a simulated
 * keyboard or a parameter file, while EDITC gets its command directly through the edit helper.
 * That helper passes the prompt character by reference, so an X command in one call changes how
 * later P commands in the same test are read.
 */
#include "plot/prompts.h"

#include <gtest/gtest.h>

#include <sstream>

#include "io/answers.h"
#include "io/io.h"
#include "plot/state.h"
#include "tests/support/e2e.h"
#include "tests/support/keyboard.h"

namespace {

class PromptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    io::reset();
    io::set_console(&console_);
    plot::start_program_state();
  }
  // io was handed the address of console_, so this reset runs while that member still exists.
  void TearDown() override { io::reset(); }
  void keyboard(const std::string& text) { keyboard_.type(text); }
  std::ostringstream console_;
  testsupport::Keyboard keyboard_;
};

TEST_F(PromptsTest, NyesTakesTheFirstYesOrNoLetter) {
  struct Case {
    std::string line;
    int want;
  } cases[] = {
      {"yes", 1},   {"Si", 1},    {"da", 1},
      {"ja", 1},    {" Y", 1},    {"   y", 1},
      {"xyz", 1},   {"no", -1},   {"N", -1},
      {"fine", -1}, {"Nein", -1}, {"", 0},
      {"ok", 0},    {"1", 0},     {std::string(25, ' ') + "y", 0},  // only 20 columns count
  };
  std::string input;
  for (const auto& c : cases) input += c.line + "\n";
  keyboard(input);
  // Lines are queued in table order and each call takes one, the empty line included, so a call
  // that read too few or too many would shift every later case.
  for (const auto& c : cases) {
    // 99 is no valid answer, so an output argument left unset fails the check.
    int ians = 99;
    EXPECT_EQ(c.want, plot::NYES(ians)) << '"' << c.line << '"';
    EXPECT_EQ(c.want, ians);
  }
  EXPECT_EQ("", console_.str());  // nothing echoed at the keyboard
}

TEST_F(PromptsTest, NyesEchoesTwentyColumnsFromTheParameterFile) {
  std::string dir = testsupport::make_temp_dir("nyes");
  // One line ends in CR LF and the other in LF alone; both are echoed with CR LF, padded or cut to
  // 20 columns.
  testsupport::write_file(dir + "/p", "y\r\nno, thanks and a lot more text\n");
  io::open_input(io::PARAMETER_FILE, dir + "/p");
  io::INPUTL.LUIN = io::PARAMETER_FILE;
  EXPECT_TRUE(plot::yes());
  EXPECT_FALSE(plot::yes());
  EXPECT_EQ("y                   \r\nno, thanks and a lot\r\n", console_.str());
}

// Applies one command to a pending line and returns the new line, trimmed.
std::string edit(const std::string& line, const std::string& cmd, char& pch,
                 int* status = nullptr) {
  // EDITC works in place on a line padded to full width and must keep that width. Trimming the
  // result lets expectations omit the padding.
  std::string l = io::text(line, plot::LINE_WIDTH);
  int istat = 99;
  plot::EDITC(cmd, l, istat, pch);
  if (status) *status = istat;
  EXPECT_EQ(static_cast<std::size_t>(plot::LINE_WIDTH), l.size());
  return io::trimmed(l);
}

TEST_F(PromptsTest, EditcEditsThePendingLine) {
  // Insert, delete the rest, and delete one character. Deleting pulls the rest left before the
  // next character applies: D then X on ABCDEF gives BCDEF, then XCDEF.
  const std::string S(1, '\x13'), T(1, '\x14'), D(1, '\x04');
  struct Case {
    std::string cmd;
    std::string want;
  } cases[] = {
      {"P//X", "ABXDEF"},       {"P/" + D, "ACDEF"},
      {"P//" + T, "AB"},        {"P/" + S + "xy", "AxyBCDEF"},
      {"P", "ABCDEF"},          {"P" + D + "//", "BCDEF"},
      {"P" + D + "X", "XCDEF"}, {"p/ /", "A CDEF"},  // a blank overtypes
      {"R Title", " Title"},    {"R", ""},
      {"rNew", "New"},          {"X.", "ABCDEF"},
      {"E", "ABCDEF"},          {"Z", "ABCDEF"},
      {"", "ABCDEF"},
  };
  for (const auto& c : cases) {
    // Set afresh for each case, because "X." would otherwise leave '.' as the retain character for
    // the cases after it.
    char pch = '/';
    EXPECT_EQ(c.want, edit("ABCDEF", c.cmd, pch)) << c.cmd;
  }
}

TEST_F(PromptsTest, EditcStatusAndPromptCharacter) {
  char pch = '/';
  int st = 0;
  edit("ABCDEF", "E", pch, &st);
  EXPECT_EQ(5, st);
  edit("ABCDEF", "Q", pch, &st);
  EXPECT_EQ(-1, st);
  edit("ABCDEF", "", pch, &st);
  EXPECT_EQ(-1, st);
  edit("ABCDEF", "X.", pch, &st);
  EXPECT_EQ(0, st);
  EXPECT_EQ('.', pch);
  // The new prompt character keeps text from now on; "/" is plain text.
  EXPECT_EQ("AB/DEF", edit("ABCDEF", "P../", pch));
  // X with nothing after it selects a blank, so in "P b" the blank keeps A and b overtypes B.
  edit("ABCDEF", "X", pch);
  EXPECT_EQ(' ', pch);
  EXPECT_EQ("AbCDEF", edit("ABCDEF", "P b", pch));  // blanks now keep text
}

TEST_F(PromptsTest, EditcShowsTheLineAfterAnEditAndHelps) {
  char pch = '/';
  edit("ABCDEF", "P//X", pch);
  EXPECT_EQ("   " + io::text("ABXDEF", 76) + "\r\n", console_.str());
  // Emptied so the next check sees only what the R command prints.
  console_.str("");
  edit("ABCDEF", "R x", pch);
  EXPECT_EQ("", console_.str());  // a replace is not shown
  int st = 9;
  EXPECT_EQ("ABCDEF", edit("ABCDEF", "?", pch, &st));
  EXPECT_EQ(0, st);
  EXPECT_EQ(testsupport::crlf(" Editer Commands\n"
                              "   ?  . . . . List Commands\n"
                              "   R  . . . . Replace Pending Line with Text\n"
                              "   P  . . . . Edit Pending Line\n"
                              "     Prompt . Retain Text\n"
                              "     CTRL S . Insert Text\n"
                              "     CTRL T . Delete Remaining Text\n"
                              "     CTRL D . Delete Character\n"
                              "   X  . . . . Change Prompt Character\n"
                              "   E  . . . . End Edit\n"),
            console_.str());
}

TEST_F(PromptsTest, EditcColumnLimits) {
  char pch = '/';
  const std::string full(76, 'a');
  // Columns 77 and 78 of the command have no effect: column 76 stays.
  std::string cmd = "P" + std::string(75, '/') + "ZZ";
  EXPECT_EQ(full, edit(full, cmd, pch));
  // One deletion on a full line loses one character and ends in a blank.
  std::string l = io::text(std::string(75, 'a') + "b", 76);
  int st = 0;
  plot::EDITC("P\x04", l, st, pch);
  EXPECT_EQ(std::string(74, 'a') + "b ", l);
}

}  // namespace
