/*
 * These tests pin down the exact text and error behaviour of the io layer: fixed-width output
 * fields, free-form reading, prompts with repeated questions, and the files behind named streams.
 * The field tests call the formatting functions directly, while the fixture tests work through the
 * stream state that the io namespace shares between calls. In those, input comes from simulated
 * typing or a parameter file in a temporary directory, and results are checked in the captured
 * console, in values returned, or in the bytes left on disk. Because the streams outlive a single
 * call, a test must close an output before reading its file back, and order matters between
 * prompts and reads.
 */
#include "io/io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "tests/support/e2e.h"
#include "tests/support/keyboard.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

// The stream table belongs to io and not to the fixture, so it is reset on both sides of a test.
// TearDown runs before the members are destroyed, which means the last reset happens while
// console_ still exists.
class IoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    io::reset();
    io::set_console(&console_);
    dir_ = testsupport::make_temp_dir("io");
  }
  void TearDown() override { io::reset(); }
  void keyboard(const std::string& text) { keyboard_.type(text); }
  std::string params(const std::string& text) {
    std::string path = dir_ + "/answers.par";
    write_file(path, text);
    io::open_input(io::PARAMETER_FILE, path);
    return path;
  }
  std::ostringstream console_;
  testsupport::Keyboard keyboard_;
  std::string dir_;
};

struct FieldCase {
  std::string got;
  std::string want;
};

TEST(Fields, WrittenAsTheNotationSays) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The arguments are value, width and decimals. For example, 2.345678 in (8, 2) rounds to the
  // four characters 2.35 and gets four blanks in front. A number that does not fit fills its whole
  // width with stars: -12345.00 needs nine characters, one more than the eight given. Rounding
  // comes before the fit is judged, and in sci it can raise the exponent, as 9.99996 becomes
  // 1.0000E+01. Text differs from numbers: it is left-justified and cut when too long.
  const FieldCase cases[] = {
      {io::fixed(-1.0, 6, 0), "   -1."},
      {io::fixed(0.0, 6, 0), "    0."},
      {io::fixed(2.5, 8, 4), "  2.5000"},
      {io::fixed(2.345678, 8, 2), "    2.35"},
      {io::fixed(-2.345678, 8, 2), "   -2.35"},
      {io::fixed(0.25, 6, 3), " 0.250"},
      {io::fixed(0.5, 3, 2), ".50"},  // the optional zero gives way
      {io::fixed(-0.5, 4, 2), "-.50"},
      {io::fixed(123456.0, 8, 2), "********"},
      {io::fixed(-12345.0, 8, 2), "********"},
      {io::fixed(99999.996, 8, 2), "********"},  // rounds up to 100000.00
      {io::fixed(nan, 6, 2), "******"},
      {io::fixed(inf, 6, 2), "******"},
      {io::fixed(-inf, 8, 3), "********"},
      {io::sci(9.99996, 13, 4), "   1.0000E+01"},
      {io::sci(1.23456, 13, 4), "   1.2346E+00"},
      {io::sci(-0.00012345, 12, 4), " -1.2345E-04"},
      {io::sci(0.0, 13, 4), "   0.0000E+00"},
      {io::sci(6.02e23, 14, 3), "     6.020E+23"},
      {io::sci(-1.0e5, 11, 4), "-1.0000E+05"},
      {io::sci(-1.0e5, 10, 4), "**********"},
      {io::sci(1.0e5, 9, 4), "*********"},
      {io::sci(nan, 12, 4), "************"},
      {io::sci(1.0e150, 12, 4), "************"},  // no room for a third exponent digit
      {io::integer(123, 3), "123"},
      {io::integer(-5, 4), "  -5"},
      {io::integer(1234, 3), "***"},
      {io::integer(-10, 2), "**"},
      {io::text("abc", 5), "abc  "},
      {io::text("abcdef", 3), "abc"},
      {io::skip(3), "   "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, c.got);
}

TEST(Fields, RecordBuilderJoinsFields) {
  // Fields are joined with nothing between them, so all spacing comes from the widths. The four
  // blanks before the 7 are two from skip(2) and two from the width of 3, and the final blank is
  // the padding of "x" and has to survive.
  io::Record r(" Heights of elements: ");
  r.fixed(0.25, 8, 3).fixed(1.5, 8, 3).skip(2).integer(7, 3).text("x", 2);
  EXPECT_EQ(" Heights of elements:    0.250   1.500    7x ", r.str());
}

TEST(Fields, TextLength) {
  EXPECT_EQ(0, io::text_length("    "));
  // The length runs to the last character that is not blank, so the blank inside "a c" counts and
  // the two after it do not.
  EXPECT_EQ(3, io::text_length("a c  "));
  EXPECT_EQ("plot.hpg", io::trimmed("plot.hpg      "));
}

TEST_F(IoTest, FreeFormReadsAcrossLinesAndSkipsTheRest) {
  keyboard("1.5, 2\n\n  3 4 5\n6\n7\r\n.5 5. 1e-3 1.0D0 +2 -3.25d-1\n8\n");
  EXPECT_EQ((std::vector<float>{1.5f, 2.0f}), io::read_reals(io::KEYBOARD, 2, "x"));
  // A read spreads over lines; blank lines are passed over.
  EXPECT_EQ((std::vector<float>{3.0f, 4.0f}), io::read_reals(io::KEYBOARD, 2, "x"));
  // Every read starts on a new line: the 5 left over is skipped.
  EXPECT_EQ(6, io::read_int(io::KEYBOARD, "n"));
  EXPECT_EQ(7, io::read_int(io::KEYBOARD, "n"));  // CR LF line end
  // Accepted forms include a missing digit on either side of the point, a leading plus, and D or d
  // as the exponent letter: -3.25d-1 is -0.325.
  EXPECT_EQ((std::vector<float>{0.5f, 5.0f, 1e-3f, 1.0f, 2.0f, -0.325f}),
            io::read_reals(io::KEYBOARD, 6, "x"));
  // The digit is taken as plain characters here and padded with blanks to the five asked for.
  EXPECT_EQ("8    ", io::read_text(io::KEYBOARD, 5, "name"));
}

TEST_F(IoTest, TextReadTakesTheFirstCharacters) {
  keyboard("a longer line than wanted\r\n\n");
  EXPECT_EQ("a lon", io::read_text(io::KEYBOARD, 5, "t"));
  // A text read accepts an empty line as its answer and returns blanks, whereas a number read
  // would pass over it. The rest of the long first line is gone by now, since this read also
  // starts on a new line.
  EXPECT_EQ("   ", io::read_text(io::KEYBOARD, 3, "t"));
}

TEST_F(IoTest, ReadErrorsNameWhatWhereAndTheText) {
  struct Case {
    std::string input;
    bool integer;
    // Fragments that must all occur in the message. The full text is not compared because it
    // contains the temporary directory.
    std::vector<std::string> parts;
  } cases[] = {
      {"abc\n", false, {"element tilt", "answers.par', line 1", "\"abc\"", "not a number"}},
      {"1\n1.5\n", true, {"points", "line 2", "\"1.5\"", "whole number"}},
      {"\n\n2x\n", true, {"points", "line 3", "\"2x\"", "whole number"}},
      {"1e\n", false, {"\"1e\""}},
      {"+-3 1\n", true, {"\"+-3\"", "whole number"}},
      {"--3\n", false, {"\"--3\""}},
      {"", false, {"end of parameter file", "element tilt"}},
  };
  for (const auto& c : cases) {
    params(c.input);
    try {
      if (c.integer) {
        io::read_ints(io::PARAMETER_FILE, 2, "points");
      } else {
        io::read_real(io::PARAMETER_FILE, "element tilt");
      }
      // ADD_FAILURE records the missing error and lets the remaining cases run, which FAIL would
      // not.
      ADD_FAILURE() << "no error for " << c.input;
    } catch (const io::Error& e) {
      for (const auto& p : c.parts) {
        EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what() << " / " << p;
      }
    }
  }
  // Running out of typed input throws even at the keyboard, where a typo would only repeat the
  // question.
  keyboard("");
  try {
    io::read_real(io::KEYBOARD, "element tilt");
    FAIL();
  } catch (const io::Error& e) {
    EXPECT_NE(std::string(e.what()).find("end of the keyboard input reached while reading "
                                         "element tilt"),
              std::string::npos)
        << e.what();
  }
}

// At the keyboard an answer that is not the numbers wanted is asked again:
// one line says what is wrong, the last prompt is written again, and the
// read starts over on the next line.
TEST_F(IoTest, TypoAtTheKeyboardIsAskedAgain) {
  struct Case {
    std::string typed;
    std::vector<float> want;
    std::string console;
  } cases[] = {
      {"half\n0.5\n",
       {0.5f},
       " Enter length  Invalid length: \"half\" is not a number\n Enter length "},
      {"3GHz\n\n3\n",
       {3.0f},
       " Enter length  Invalid length: \"3GHz\" is not a number\n Enter length "},
      // Values read before the bad one are read again too.
      {"0 3\nx 1\n0 3 0.5\n",
       {0.0f, 3.0f, 0.5f},
       " Enter length  Invalid length: \"x\" is not a number\n Enter length "},
      {"O 3 0.5\n1,e\n1 2 3\n",
       {1.0f, 2.0f, 3.0f},
       " Enter length  Invalid length: \"O\" is not a number\n Enter length "
       " Invalid length: \"e\" is not a number\n Enter length "},
  };
  for (const auto& c : cases) {
    console_.str("");
    io::set_console(&console_);  // a fresh console line
    keyboard(c.typed);
    io::prompt(" Enter length ");
    // The number of values to read is taken from the expected list. In the third case, 0 and 3 are
    // dropped when x is refused, so the answer must be given in full again.
    EXPECT_EQ(c.want, io::read_reals(io::KEYBOARD, static_cast<int>(c.want.size()), "length"))
        << c.typed;
    EXPECT_EQ(testsupport::crlf(c.console), console_.str()) << c.typed;
  }
  // A read that follows an answered prompt has no question of its own to
  // repeat.
  console_.str("");
  io::set_console(&console_);
  keyboard("1\nx\n2\n");
  io::prompt(" Enter units ");
  EXPECT_EQ(1, io::read_int(io::KEYBOARD, "units code"));
  EXPECT_EQ(2, io::read_int(io::KEYBOARD, "pen number"));
  EXPECT_EQ(testsupport::crlf(" Enter units  Invalid pen number: \"x\" is not a whole number\n"),
            console_.str());
  // A whole number is wanted: "2.5" is asked again; the input ending is no
  // typo and ends the read.
  console_.str("");
  io::set_console(&console_);
  keyboard("2.5\n");
  EXPECT_THROW(io::ask_int(io::KEYBOARD, " Enter pen ", "pen number"), io::Error);
  EXPECT_EQ(testsupport::crlf(
                " Enter pen  Invalid pen number: \"2.5\" is not a whole number\n Enter pen "),
            console_.str());
}

// A typo and an answer out of range, one after the other, each get their
// line; the answer that is read and usable is returned.
TEST_F(IoTest, KeyboardTypoAndInvalidAnswerMix) {
  // The three answers take different ways through ask_real: 3GHz fails as a number, -1 is read but
  // refused by the check, and 2 passes both.
  keyboard("3GHz\n-1\n2\n");
  // The check returns the reason for refusing a value, and that text ends up after "Invalid
  // frequency: " on the console.
  auto positive = [](float v) { return v > 0 ? "" : "it must be greater than 0"; };
  EXPECT_EQ(2.0f, io::ask_real(io::KEYBOARD, " Enter frequency (GHz) ", "frequency", positive));
  EXPECT_EQ(
      testsupport::crlf(" Enter frequency (GHz)  Invalid frequency: \"3GHz\" is not a number\n"
                        " Enter frequency (GHz)  Invalid frequency: it must be greater than 0\n"
                        " Enter frequency (GHz) "),
      console_.str());
}

TEST_F(IoTest, EndOfParameterFileNamesTheFile) {
  params("4\n");
  EXPECT_EQ(4, io::read_int(io::PARAMETER_FILE, "units code"));
  try {
    io::read_real(io::PARAMETER_FILE, "frequency");
    FAIL();
  } catch (const io::Error& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("parameter file '" + dir_ + "/answers.par'"), std::string::npos) << m;
    EXPECT_NE(m.find("frequency"), std::string::npos) << m;
    // The message gives the last line that was read, here the one holding the 4, since the missing
    // answer has no line of its own.
    EXPECT_NE(m.find("after line 1"), std::string::npos) << m;
  }
}

TEST_F(IoTest, MissingParameterFileIsAnError) {
  EXPECT_THROW(io::open_input(io::PARAMETER_FILE, dir_ + "/nope.par"), io::Error);
  // Opening an output does not create missing directories; it throws.
  EXPECT_THROW(io::open_output(io::LISTING_FILE, dir_ + "/no/such/dir/x.out"), io::Error);
}

TEST_F(IoTest, InvalidAnswerAtTheKeyboardAsksAgain) {
  // 7 and 0 lie on either side of the range 1 to 4, so both limits of the check are exercised
  // before 3 is accepted.
  keyboard("7\n0\n3\n");
  auto units = [](int u) { return u >= 1 && u <= 4 ? "" : "it must be 1, 2, 3 or 4"; };
  EXPECT_EQ(3, io::ask_int(io::KEYBOARD, " Enter units ", "units code", units));
  EXPECT_EQ(testsupport::crlf(" Enter units  Invalid units code: it must be 1, 2, 3 or 4\n"
                              " Enter units  Invalid units code: it must be 1, 2, 3 or 4\n"
                              " Enter units "),
            console_.str());
}

TEST_F(IoTest, InvalidAnswerFromTheFileEndsWithTheReport) {
  // The second answer is a valid number that the check refuses. From a file this throws, with the
  // line number, instead of moving on to another answer.
  params("2.5\n-1\n");
  auto positive = [](float v) { return v > 0 ? "" : "it must be greater than 0"; };
  EXPECT_EQ(2.5f, io::ask_real(io::PARAMETER_FILE, " Enter length ", "length", positive));
  try {
    io::ask_real(io::PARAMETER_FILE, " Enter frequency ", "frequency", positive);
    FAIL();
  } catch (const io::Error& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("invalid frequency"), std::string::npos) << m;
    EXPECT_NE(m.find("answers.par', line 2"), std::string::npos) << m;
    EXPECT_NE(m.find("greater than 0"), std::string::npos) << m;
  }
  // The answers are echoed as they are read, the bad one included.
  EXPECT_EQ(testsupport::crlf(" Enter length  2.5\n Enter frequency  -1.0\n"), console_.str());
}

TEST_F(IoTest, EchoesAreOneLineBeginningWithABlank) {
  // The values cover the echo's number forms: a whole real keeps its point (3.0), a small one
  // turns to an exponent (1E-05), and integers are written without a point.
  std::vector<float> v{0.5f, 3.0f, 1e-5f, -2.25f};
  io::echo_reals(v);
  std::vector<int> n{4, -1};
  io::echo_ints(n);
  EXPECT_EQ(testsupport::crlf(" 0.5 3.0 1E-05 -2.25\n 4 -1\n"), console_.str());
}

TEST_F(IoTest, RecordsEndInCrLfEverywhere) {
  std::string path = dir_ + "/list.out";
  io::open_output(io::LISTING_FILE, path);
  io::write(io::LISTING_FILE, " first");
  // write_free puts a blank in front of the text, while write leaves the text as given. The
  // control character shows that unprintable bytes reach the file unchanged.
  io::write_free(io::LISTING_FILE, "\x03");
  io::close(io::LISTING_FILE);
  EXPECT_EQ(" first\r\n \x03\r\n", read_file(path));
  // A prompt leaves its line open, so the next console record continues on it and supplies the
  // line end.
  io::prompt(" Enter ");
  io::write(io::CONSOLE, "x");
  EXPECT_EQ(" Enter x\r\n", console_.str());
  // Reopening replaces the old contents.
  io::open_output(io::LISTING_FILE, path);
  io::write(io::LISTING_FILE, "new");
  io::close(io::LISTING_FILE);
  EXPECT_EQ("new\r\n", read_file(path));
  EXPECT_THROW(io::write(io::LISTING_FILE, "closed"), io::Error);
}

// A file open on one stream is never rewritten through another: a plot file
// named like the listing or the parameter file would destroy it.
TEST_F(IoTest, FileOpenOnAnotherStreamIsNotOverwritten) {
  std::string par = params("1\n2\n");
  std::string listing = dir_ + "/run.out";
  io::open_output(io::LISTING_FILE, listing);
  io::write(io::LISTING_FILE, "kept");
  // The refusal has to come before the file is emptied. The read of 1 and the comparison of the
  // file's contents further down would fail otherwise.
  EXPECT_THROW(io::open_output(io::PLOT_FILE, par), io::Error);
  try {
    // The extra "./" spells the same file differently, so comparing the names as plain text would
    // not catch it.
    io::open_output(io::PLOT_FILE, dir_ + "/./run.out");
    FAIL();
  } catch (const io::Error& e) {
    EXPECT_NE(std::string(e.what()).find("open as the listing file"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(1, io::read_int(io::PARAMETER_FILE, "n"));  // still readable
  io::close(io::LISTING_FILE);
  EXPECT_EQ("kept\r\n", read_file(listing));
  EXPECT_EQ("1\n2\n", read_file(par));
  // Reopening a stream's own file is allowed: it replaces it.
  io::open_output(io::PLOT_FILE, dir_ + "/p.plt");
  io::open_output(io::PLOT_FILE, dir_ + "/p.plt");
  io::close(io::PLOT_FILE);
}

TEST_F(IoTest, DirectFileRecordsByNumber) {
  std::string path = dir_ + "/table.cur";
  // Eight bytes make two records of four, which leaves record 3 as the first one past the end.
  write_file(path, std::string(8, 'x'));  // an existing file is used, not emptied
  io::open_direct(io::CURRENT_FILE, path, 4);
  const std::byte two[4] = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
  // Records count from 1, so record 3 starts at byte (3 - 1) * 4 = 8 and the write extends the
  // file to 12 bytes. Reading record 4 then throws, because it was never written.
  io::write_direct(io::CURRENT_FILE, 3, two);
  std::byte got[4];
  io::read_direct(io::CURRENT_FILE, 3, got);
  EXPECT_EQ(0, std::memcmp(two, got, 4));
  io::read_direct(io::CURRENT_FILE, 1, got);
  EXPECT_EQ(std::byte{'x'}, got[0]);
  EXPECT_THROW(io::read_direct(io::CURRENT_FILE, 4, got), io::Error);
  io::close(io::CURRENT_FILE);
  // The length is passed explicitly so that the comparison covers exactly the 12 bytes.
  EXPECT_EQ(std::string("xxxxxxxx\x01\x02\x03\x04", 12), read_file(path));
}

TEST_F(IoTest, ProgramFrameStopsAndFails) {
  std::ostringstream err;
  // Captures the failure report. The old buffer must be put back before err goes out of scope, or
  // std::cerr would be left pointing at a destroyed buffer; it is restored ahead of the
  // expectations so that they print normally.
  auto* old = std::cerr.rdbuf(err.rdbuf());
  std::string path = dir_ + "/kept.out";
  // stop() ends the body early, and run_program turns that into status 0 and the closing console
  // line. The body does not close its listing.
  int stopped = io::run_program([&] {
    io::open_output(io::LISTING_FILE, path);
    io::write(io::LISTING_FILE, "header");
    io::stop();
  });
  EXPECT_EQ("Stop - Program terminated.\r\n", console_.str());
  console_.str("");
  // The same path is opened again after the stopped run, replacing "header". The read then hits
  // the end of the input, and its error becomes status 2 and a message on std::cerr.
  int failed = io::run_program([&] {
    io::open_output(io::LISTING_FILE, path);
    io::write(io::LISTING_FILE, "written before the failure");
    keyboard("");
    io::read_real(io::KEYBOARD, "frequency");
  });
  std::cerr.rdbuf(old);
  EXPECT_EQ(0, stopped);
  EXPECT_EQ(2, failed);
  // The record written before the error is complete on disk although the body never closed the
  // file.
  EXPECT_EQ("written before the failure\r\n", read_file(path));
  EXPECT_NE(err.str().find("frequency"), std::string::npos) << err.str();
  EXPECT_EQ("", console_.str());  // a failure is no orderly stop
}

}  // namespace
