// The input/output layer of the suite: numbered streams, records that end in
// CR LF, field formatting, free-form reads and echoes, fixed-width text reads,
// one direct-access binary file, and one failure mechanism.
//
// Every other part of the suite reads and writes through these functions, so
// that the console dialogue, the listings and the plot files come out byte for
// byte the same whatever the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace io {

// Stream numbers, compared by callers as the programs always have.
inline constexpr int KEYBOARD = 5;
inline constexpr int CONSOLE = 6;
inline constexpr int PLOT_FILE = 13;
inline constexpr int CURRENT_FILE = 19;
inline constexpr int PARAMETER_FILE = 50;
inline constexpr int LISTING_FILE = 66;

// Every failure of reading, opening or writing: the message names what was
// being read or written, the stream or file, the line, and the offending text.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by stop(); run_program() turns it into "Stop - Program terminated."
// on the console and exit status 0.
struct OrderlyStop {};

// Thrown by check_stop_signal() once SIGINT, SIGTERM or SIGHUP has come;
// run_program() ends the run as an orderly failure with status 128 + signal.
struct Interrupted {
  int signal = 0;
};

// ---------------------------------------------------------------------------
// Fields. A value that does not fit its field (NaN and infinities included)
// is written as w asterisks.

// fixed(w,d): fixed point, d decimals, right-aligned; with d = 0 the number
// still ends in the point (-1 in fixed(6,0) is "   -1.").
std::string fixed(double v, int w, int d);
// sci(w,d): one digit before the point, d after, E, sign, two exponent digits.
std::string sci(double v, int w, int d);
// int(w): right-aligned integer.
std::string integer(long long v, int w);
// text(w): truncated or padded with blanks on the right.
std::string text(std::string_view s, int w);
// skip(n): n blanks.
std::string skip(int n);

// Builds one record field by field.
class Record {
 public:
  Record() = default;
  explicit Record(std::string_view literal) : s_(literal) {}
  Record& lit(std::string_view s) {
    s_ += s;
    return *this;
  }
  Record& fixed(double v, int w, int d) {
    s_ += io::fixed(v, w, d);
    return *this;
  }
  Record& sci(double v, int w, int d) {
    s_ += io::sci(v, w, d);
    return *this;
  }
  Record& integer(long long v, int w) {
    s_ += io::integer(v, w);
    return *this;
  }
  Record& text(std::string_view s, int w) {
    s_ += io::text(s, w);
    return *this;
  }
  Record& skip(int n) {
    s_ += io::skip(n);
    return *this;
  }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

// Length of a blank-padded text slot: position of its last non-blank
// character, 0 when all blank.
int text_length(std::string_view s);
// The slot without its trailing blanks (a file name, for instance).
std::string trimmed(std::string_view s);

// ---------------------------------------------------------------------------
// Output streams.

// Opens (creates, or rewrites from the start) a sequential text file on the
// given stream number; a file already open on that number is closed first.
// Nothing is emptied until the file opened is known, by device and inode,
// to be none that another stream (the keyboard and the console included)
// has open, and until it is locked against any other run: such a file is
// refused as it stands ("another run is writing 'mcvee.out' in this
// folder"). The lock ends with the file or the process. Every record goes
// through to the file as it is written, except on the plot file, whose
// records are gathered and written in blocks (a page has thousands of
// them). A write that fails part-way leaves the file cut back to its last
// whole record (its last line end).
void open_output(int unit, const std::string& name);
// Takes standard output as the sequential output of stream `unit`, `what`
// naming it in reports ("CSV output" gives "the CSV output (standard
// output)"). It is compared and locked as open_output() does, but never
// emptied nor cut back (the shell opened it, perhaps to append), and
// closing the stream gives the lock back and leaves standard output open.
// The console should be on standard error first.
void open_standard_output(int unit, const std::string& what);
// What is wrong with `name` as the file of output stream `unit`, "" when
// nothing is: no name, a folder that does not exist, or a file that another
// stream has open. For checking a file name when it is given.
std::string check_output_name(int unit, const std::string& name);
// Closes the file on that stream, keeping it; nothing happens if none is open.
void close(int unit);
bool is_open(int unit);
// Name of the file open on the stream ("" if none).
std::string file_name(int unit);

// Writes one record followed by CR LF. Writing to a stream with no file open
// is an error (except CONSOLE, always open), and so is a write that fails:
// a full disk, a file-size limit, a console whose reader has gone.
void write(int unit, std::string_view record);
inline void write(int unit, const Record& r) { write(unit, r.str()); }
// Free-form record: one blank, then the item.
void write_free(int unit, std::string_view item);
// A prompt: written to the console without a line end.
void prompt(std::string_view text);
// Raw bytes to the console (no line end added); used for prompts that the
// caller builds from fields.
void put(int unit, std::string_view bytes);

// Free-form echoes to the console of the values just read (one line that
// begins with a blank).
void echo_reals(std::span<const float> values);
void echo_ints(std::span<const int> values);
// The free-form form of one value, as the echoes write it.
using core::free_real;

// ---------------------------------------------------------------------------
// Input streams: KEYBOARD (standard input) and PARAMETER_FILE.

// Longest input line, line end not counted: a longer one is reported ("line
// N is too long"), so that a file without line ends cannot fill the memory.
inline constexpr int MAX_LINE = 4096;

// Opens a text file for reading; a file that an output stream has open is
// refused.
void open_input(int unit, const std::string& name);
// Free-form reads: count values separated by blanks, tabs or commas, from as
// many lines as needed; every read starts on a new line and the values left
// on the last line are skipped. `what` names the answer in an error report.
// An item that is not the number wanted ends the run with the error report
// when it comes from a file; at the keyboard one line says what is wrong,
// the question (the last prompt, when nothing has been written or read
// since) is written again, and the read starts over on the next line.
std::vector<float> read_reals(int unit, int count, std::string_view what);
std::vector<int> read_ints(int unit, int count, std::string_view what);
float read_real(int unit, std::string_view what);
int read_int(int unit, std::string_view what);
// Text read: the first `width` characters of the next line, padded with
// blanks.
std::string read_text(int unit, int width, std::string_view what);

// Describes an input stream for messages: "the keyboard" or
// "parameter file 'x.par'", and the number of the last line read.
std::string describe(int unit);
int last_line(int unit);

// ---------------------------------------------------------------------------
// The invalid-answer rule, for an answer that was read correctly but cannot
// be used. At the keyboard: one line on the console says what is wrong, and
// the caller asks the same question again. From a file: the run ends with the
// error report (an io::Error naming the file and line).
void reject(int unit, std::string_view what, std::string_view problem);

// Prompt, read, echo when reading the parameter file, and apply the
// invalid-answer rule: `check` returns "" for a usable answer, otherwise what
// is wrong with it.
float ask_real(int unit, std::string_view prompt_text, std::string_view what,
               const std::function<std::string(float)>& check = {});
int ask_int(int unit, std::string_view prompt_text, std::string_view what,
            const std::function<std::string(int)>& check = {});
std::vector<float> ask_reals(
    int unit, std::string_view prompt_text, int count, std::string_view what,
    const std::function<std::string(const std::vector<float>&)>& check = {});
std::vector<int> ask_ints(int unit, std::string_view prompt_text, int count, std::string_view what,
                          const std::function<std::string(const std::vector<int>&)>& check = {});

// ---------------------------------------------------------------------------
// Direct-access binary file of fixed-length records, numbered from 1.
// Opening creates a missing file and keeps an existing one; it is checked
// and locked as open_output() does. A record that cannot be written whole
// is not left in part at the end of the file.
void open_direct(int unit, const std::string& name, int record_length);
void write_direct(int unit, int record, std::span<const std::byte> bytes);
void read_direct(int unit, int record, std::span<std::byte> bytes);

// ---------------------------------------------------------------------------
// Program frame.

// Ends the program in order: throws OrderlyStop.
[[noreturn]] void stop();

// The first of SIGINT, SIGTERM and SIGHUP that has come during
// run_program(), 0 while none has.
int stop_signal();
// Throws Interrupted once such a signal has come. Every read calls it, and
// a read that waits at the keyboard wakes for the signal; long work calls
// it between its items.
void check_stop_signal();

// Runs a program's main routine: an orderly stop writes
// "Stop - Program terminated." and gives 0; an io::Error (or any other
// failure) writes the report to standard error and gives 2. Either way every
// file is closed, and each one that cannot be written or closed gets a report
// of its own (status 2). Every record written before a failure stays in its
// file. A console whose reader has gone (a closed pipe) is such a failure,
// not a signal that ends the program, and so is a file-size limit (SIGXFSZ
// is ignored). SIGINT, SIGTERM and SIGHUP, while the body runs, only note
// the signal: the run ends at its next read, or between two items of long
// work (check_stop_signal), as a failure does, every file closed with what
// it has; the report names the signal and the status is 128 + the signal.
int run_program(const std::function<void()>& body);

// Closes every stream (quietly) and puts the layer back to its start state;
// the console and keyboard go back to standard output and input. For tests.
void reset();
// Redirects the console or the keyboard (for tests); nullptr restores the
// standard stream.
void set_console(std::ostream* os);
// The console records (prompts, echoes, rows, messages) go to standard
// error instead of standard output, byte for byte the same, so that
// standard output can carry a file of the run; false puts them back.
void console_on_standard_error(bool on);
void set_keyboard(std::istream* is);

}  // namespace io
