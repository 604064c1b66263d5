#include "io/io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

namespace io {
namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(std::max(w, 0)), '*'); }

std::string right(const std::string& s, int w) {
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// ---------------------------------------------------------------------------
// Text from the user in reports. A byte that is not printable is shown as
// \xHH, so that a NUL cannot cut a report short and an escape code never
// reaches the terminal; a quoted answer is cut to a readable length.

constexpr std::size_t QUOTE_LIMIT = 40;

std::string printable(std::string_view s) {
  std::string r;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      r += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      r += ch;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
      r += hex;
    }
  }
  return r;
}

std::string quote_text(std::string_view s) {
  if (s.size() <= QUOTE_LIMIT) return "\"" + printable(s) + "\"";
  return "\"" + printable(s.substr(0, QUOTE_LIMIT)) + "...\" (" + std::to_string(s.size()) +
         " characters)";
}

// A file name as reports show it.
std::string file_text(std::string_view name) { return "'" + printable(name) + "'"; }

std::string reason(int err) { return std::strerror(err); }

std::string stream_text(int unit) { return "(stream " + std::to_string(unit) + ")"; }

// ---------------------------------------------------------------------------
// The signals that ask a run to end. The handler only notes the signal and
// wakes a read that waits for it; the run itself ends at its next read or
// between two items of a sweep, as an orderly failure.

std::atomic<int> stop_signal_number{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets it");
// A pipe whose read end becomes readable when such a signal comes, so that a
// read waiting at the keyboard wakes whichever thread took the signal.
int wake_read = -1;
std::atomic<int> wake_write{-1};

void note_stop_signal(int sig) {
  const int saved = errno;
  int none = 0;
  stop_signal_number.compare_exchange_strong(none, sig);
  const int fd = wake_write.load();
  if (fd >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

const char* signal_text(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

// Takes the stop signals for the life of a run and gives them back to what
// had them before; a signal noted during the run is forgotten after it.
class StopSignals {
 public:
  StopSignals() {
    stop_signal_number = 0;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wake_read = fds[0];
      wake_write = fds[1];
    }
    struct sigaction sa {};
    sa.sa_handler = note_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : STOP_SIGNALS) sigaddset(&sa.sa_mask, sig);
    // No SA_RESTART: a read the signal interrupts returns, and ends the run.
    sa.sa_flags = 0;
    for (std::size_t k = 0; k < std::size(STOP_SIGNALS); ++k) {
      ::sigaction(STOP_SIGNALS[k], &sa, &before_[k]);
    }
  }
  ~StopSignals() {
    for (std::size_t k = 0; k < std::size(STOP_SIGNALS); ++k) {
      ::sigaction(STOP_SIGNALS[k], &before_[k], nullptr);
    }
    const int w = wake_write.exchange(-1);
    if (w >= 0) ::close(w);
    if (wake_read >= 0) ::close(wake_read);
    wake_read = -1;
    stop_signal_number = 0;
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction before_[std::size(STOP_SIGNALS)]{};
};

// Waits until `fd` has something to read (or its end, or an error, which
// the read then finds), or until a stop signal comes, which ends the run.
void wait_for_input(int fd) {
  if (wake_read < 0) return;
  pollfd p[2] = {{fd, POLLIN, 0}, {wake_read, POLLIN, 0}};
  for (;;) {
    check_stop_signal();
    const int n = ::poll(p, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    check_stop_signal();
    return;
  }
}

// ---------------------------------------------------------------------------
// Streams.

// An output file. Records go through to the file as they are written, or,
// when `gathered`, in blocks. After its first failure, which is reported with
// the reason the system gave, the file takes nothing more.
struct Output {
  int fd = -1;
  std::string name;
  bool gathered = false;
  std::string pending;
  bool failed = false;
  bool regular = false;       // a regular file, which can be cut back
  std::uint64_t written = 0;  // bytes in the file
  std::uint64_t whole = 0;    // bytes up to the end of its last whole record
  // Standard output taken as this stream: how reports name it ("" for a
  // file of its own), and whether the lock on it was taken (it is given
  // back when the stream closes: the shell may still hold the file).
  std::string label;
  bool locked = false;
};

// An output as reports name it: "file 'x' (stream 66)", or standard output
// by its label.
std::string output_text(int unit, const Output& out) {
  if (!out.label.empty()) return "the " + out.label;
  return "file " + file_text(out.name) + " " + stream_text(unit);
}

// Size of the blocks in which a gathered file is written.
constexpr std::size_t BLOCK = std::size_t{1} << 16;

// An input stream: a file, standard input, or a test's keyboard.
struct Input {
  int fd = -1;
  bool owned = false;              // the layer opened fd and closes it
  std::istream* stream = nullptr;  // a test's keyboard, read instead of fd
  std::string name;
  int line = 0;
  char buf[4096];
  std::size_t at = 0, end = 0;
  bool at_end = false;
  int error = 0;  // errno of a read that failed
};

Input standard_input() {
  Input in;
  in.fd = STDIN_FILENO;
  return in;
}

struct Direct {
  int fd = -1;
  std::string name;
  int record_length = 0;
};

struct Console {
  std::ostream* test = nullptr;  // a test's console; `fd` when null
  int fd = STDOUT_FILENO;        // standard output, or standard error
  bool failed = false;
  // The last prompt, while it waits for its answer: written again when a
  // typed answer cannot be read. A record on the console or a line read
  // from the keyboard ends the wait.
  std::string question;
};

struct Layer {
  Console console;
  std::map<int, Output> outputs;
  std::map<int, Input> inputs;
  std::map<int, Direct> directs;
  Input keyboard = standard_input();
};

Layer& layer() {
  static Layer l;
  return l;
}

// The console as reports name it.
const char* console_text() {
  return layer().console.fd == STDERR_FILENO ? "console (standard error)"
                                             : "console (standard output)";
}

std::string stream_name(int unit) {
  Layer& l = layer();
  if (unit == KEYBOARD) return "the keyboard";
  if (unit == CONSOLE) return "the console";
  if (auto it = l.inputs.find(unit); it != l.inputs.end()) {
    return (unit == PARAMETER_FILE ? "parameter file " : "file ") + file_text(it->second.name);
  }
  if (auto it = l.outputs.find(unit); it != l.outputs.end())
    return "file " + file_text(it->second.name);
  if (auto it = l.directs.find(unit); it != l.directs.end())
    return "file " + file_text(it->second.name);
  return "stream " + std::to_string(unit);
}

Input& input(int unit) {
  Layer& l = layer();
  if (unit == KEYBOARD) return l.keyboard;
  auto it = l.inputs.find(unit);
  if (it == l.inputs.end()) {
    throw Error("cannot read from stream " + std::to_string(unit) + ": no file is open on it");
  }
  return it->second;
}

int open_file(const std::string& name, int flags) {
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Waits until `fd` takes bytes (or has an error, which the write then
// finds). While it does not, a stop signal ends the run: a reader that does
// not read (the console piped into a pager) would keep it waiting forever.
// When it does, the bytes are written, signal or not, so that a record is
// not cut where it need not be.
void wait_for_output(int fd) {
  if (wake_read < 0) return;
  pollfd p[2] = {{fd, POLLOUT, 0}, {wake_read, POLLIN, 0}};
  for (;;) {
    const int n = ::poll(p, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || p[0].revents != 0) return;
    check_stop_signal();
  }
}

// Writes all of `bytes` to the console: 0, or the errno of the write that
// failed.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    wait_for_output(fd);
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The next byte of an input stream, or -1 at its end or when a read fails
// (which sets `error`).
int next_byte(Input& in) {
  if (in.at < in.end) return static_cast<unsigned char>(in.buf[in.at++]);
  if (in.at_end) return -1;
  if (in.stream) {
    char c;
    if (in.stream->get(c)) return static_cast<unsigned char>(c);
    in.at_end = true;
    return -1;
  }
  for (;;) {
    wait_for_input(in.fd);
    const ssize_t n = ::read(in.fd, in.buf, sizeof in.buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) in.error = errno;
      in.at_end = true;
      return -1;
    }
    in.at = 0;
    in.end = static_cast<std::size_t>(n);
    return static_cast<unsigned char>(in.buf[in.at++]);
  }
}

// Reads the next line of an input stream; CR LF and LF line ends are both
// accepted. Running out of input, a read that fails and a line longer than
// MAX_LINE are failures of the read in progress.
std::string next_line(int unit, std::string_view what) {
  check_stop_signal();
  Input& in = input(unit);
  const auto failed = [&](const std::string& why) {
    return Error("cannot read " + std::string(what) + " from " + stream_name(unit) + ": " + why);
  };
  const std::size_t most = static_cast<std::size_t>(MAX_LINE) + 1;  // room for a CR
  std::string line;
  bool any = false;
  for (;;) {
    const int c = next_byte(in);
    if (c < 0) break;
    any = true;
    if (c == '\n') break;
    if (line.size() == most) {
      throw failed("line " + std::to_string(in.line + 1) + " is too long (more than " +
                   std::to_string(MAX_LINE) + " characters)");
    }
    line += static_cast<char>(c);
  }
  if (!any) {
    if (in.error != 0) throw failed(reason(in.error));
    throw Error("end of " + stream_name(unit) + (unit == KEYBOARD ? " input" : "") +
                " reached while reading " + std::string(what) +
                (in.line > 0 ? " (after line " + std::to_string(in.line) + ")" : ""));
  }
  ++in.line;
  if (unit == KEYBOARD) layer().console.question.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > static_cast<std::size_t>(MAX_LINE)) {
    throw failed("line " + std::to_string(in.line) + " is too long (more than " +
                 std::to_string(MAX_LINE) + " characters)");
  }
  return line;
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

// A real as users write it: 1.5, .5, 5., 1e-3, 1.0D0, +2.
bool parse_real(const std::string& item, float& value) {
  std::string s = item;
  std::size_t k = 0;
  if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
  std::size_t digits = 0;
  while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
    ++k;
    ++digits;
  }
  if (k < s.size() && s[k] == '.') {
    ++k;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
      ++k;
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E' || s[k] == 'd' || s[k] == 'D')) {
    s[k] = 'E';
    ++k;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    std::size_t exp_digits = 0;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
      ++k;
      ++exp_digits;
    }
    if (exp_digits == 0) return false;
  }
  if (k != s.size()) return false;
  double d = std::strtod(s.c_str(), nullptr);
  if (!std::isfinite(d) || std::fabs(d) > 3.4028234663852886e38) return false;
  value = static_cast<float>(d);
  return true;
}

bool parse_int(const std::string& item, int& value) {
  const char* b = item.data();
  const char* e = b + item.size();
  if (b != e && *b == '+') {
    ++b;
    if (b != e && *b == '-') return false;  // one sign at most
  }
  long long v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e) return false;
  if (v < -2147483648LL || v > 2147483647LL) return false;
  value = static_cast<int>(v);
  return true;
}

void write_console(std::string_view bytes) {
  Console& c = layer().console;
  if (c.failed) throw Error("cannot write to the console: an earlier write failed");
  int err = 0;
  if (c.test != nullptr) {
    c.test->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    c.test->flush();
    if (!*c.test) err = EIO;
  } else {
    err = write_all(c.fd, bytes);
  }
  if (err != 0) {
    c.failed = true;
    throw Error(std::string("cannot write to the ") + console_text() + ": " + reason(err));
  }
}

// Writes `bytes` to an output file: 0, or the errno of the write that
// failed. A write that fails part-way (a full disk, a file-size limit) would
// leave part of a record at the end, which a reader takes for a record; the
// file is cut back to its last whole record instead. With `may_stop`, a
// pipe whose reader does not read keeps the run only until a stop signal,
// as the console does.
int write_output(Output& out, std::string_view bytes, bool may_stop) {
  while (!bytes.empty()) {
    if (may_stop && !out.regular) wait_for_output(out.fd);
    const ssize_t n = ::write(out.fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      if (out.regular && out.written > out.whole &&
          ::ftruncate(out.fd, static_cast<off_t>(out.whole)) == 0) {
        out.written = out.whole;
      }
      return err;
    }
    const auto done = static_cast<std::size_t>(n);
    out.written += done;
    if (const std::size_t end = bytes.substr(0, done).rfind('\n'); end != std::string_view::npos) {
      out.whole = out.written - (done - end - 1);
    }
    bytes.remove_prefix(done);
  }
  return 0;
}

// Writes what a file has gathered; a failure is reported with its reason.
// The bytes are taken from the file first, so that a stop signal while they
// wait for a reader leaves nothing for the close to write again.
void flush_output(int unit, Output& out) {
  const std::string bytes = std::move(out.pending);
  out.pending.clear();
  const int err = write_output(out, bytes, true);
  if (err != 0) {
    out.failed = true;
    throw Error("cannot write " + output_text(unit, out) + ": " + reason(err));
  }
}

void write_raw(int unit, std::string_view bytes) {
  if (unit == CONSOLE) {
    write_console(bytes);
    return;
  }
  Layer& l = layer();
  auto it = l.outputs.find(unit);
  if (it == l.outputs.end()) {
    throw Error("cannot write to stream " + std::to_string(unit) + ": no file is open on it");
  }
  Output& out = it->second;
  if (out.failed) {
    throw Error("cannot write " + output_text(unit, out) + ": an earlier write failed");
  }
  out.pending.append(bytes);
  if (!out.gathered || out.pending.size() >= BLOCK) flush_output(unit, out);
}

// Writes what is left of a file and closes it: "" or the report of what
// failed. A file whose failure was reported already is only closed.
std::string finish(int unit, Output& out) {
  int err = out.failed ? 0 : write_output(out, out.pending, false);
  out.pending.clear();
  if (out.locked) ::flock(out.fd, LOCK_UN);
  if (::close(out.fd) != 0 && err == 0 && !out.failed) err = errno;
  out.fd = -1;
  if (err == 0) return "";
  out.failed = true;
  return "cannot finish writing " + output_text(unit, out) + ": " + reason(err);
}

// Closes everything; returns a report for each file that could not be
// written to its end or closed.
std::vector<std::string> close_all() {
  Layer& l = layer();
  std::vector<std::string> failures;
  for (auto& [unit, out] : l.outputs) {
    std::string f = finish(unit, out);
    if (!f.empty()) failures.push_back(std::move(f));
  }
  l.outputs.clear();
  for (auto& [unit, d] : l.directs) {
    if (::close(d.fd) != 0) {
      failures.push_back("cannot finish writing file " + file_text(d.name) + " " +
                         stream_text(unit) + ": " + reason(errno));
    }
  }
  l.directs.clear();
  for (auto& [unit, in] : l.inputs) {
    if (in.owned) ::close(in.fd);
  }
  l.inputs.clear();
  return failures;
}

// The stream other than `unit` that has the regular file `target` open, as
// a report names it ("listing file 'mcvee.out'"), or "" when none has.
// Streams that only read are passed over when `writers_only`. Files are
// compared by device and inode, so another path to the same file is found
// too.
std::string holder_of(int unit, const struct stat& target, bool writers_only) {
  if (!S_ISREG(target.st_mode)) return "";
  const auto same = [&](int fd) {
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == target.st_dev &&
           st.st_ino == target.st_ino;
  };
  Layer& l = layer();
  if (unit != CONSOLE && l.console.test == nullptr && same(l.console.fd)) return console_text();
  if (!writers_only) {
    if (unit != KEYBOARD && l.keyboard.stream == nullptr && same(l.keyboard.fd)) {
      return "keyboard input (standard input)";
    }
    for (const auto& [u, in] : l.inputs) {
      if (u != unit && same(in.fd)) {
        return (u == PARAMETER_FILE ? "parameter file " : "input file ") + file_text(in.name);
      }
    }
  }
  for (const auto& [u, out] : l.outputs) {
    if (u != unit && same(out.fd)) {
      if (!out.label.empty()) return out.label;
      return (u == LISTING_FILE ? "listing file "
              : u == PLOT_FILE  ? "plot file "
                                : "output file ") +
             file_text(out.name);
    }
  }
  for (const auto& [u, d] : l.directs) {
    if (u != unit && same(d.fd)) return "current file " + file_text(d.name);
  }
  return "";
}

std::string holder_of(int unit, const std::string& name, bool writers_only) {
  struct stat target {};
  if (::stat(name.c_str(), &target) != 0) return "";
  return holder_of(unit, target, writers_only);
}

// Takes the open descriptor `fd` to be written on `unit` without losing
// anything: it is compared by device and inode with every file the run has
// open, its inputs first of all, locked against another run that writes it,
// and only then emptied when `empty` is set. A device or a pipe is only
// taken. Reports name it as `subject` ("file 'x' (stream 66)"), another run
// as writing `writing` ("'x' in this folder"); `failure` begins the report
// of a file that cannot be emptied. A refused descriptor is closed. Sets
// `regular` for a regular file; true when the file is locked.
bool take_to_write(int unit, int fd, const std::string& subject, const std::string& writing,
                   bool empty, const std::string& failure, bool& regular) {
  struct stat st {};
  regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!regular) return false;
  const auto refuse = [fd](const std::string& why) {
    ::close(fd);
    throw Error(why);
  };
  const std::string holder = holder_of(unit, st, false);
  if (!holder.empty()) refuse("cannot write " + subject + ": it is open as the " + holder);
  // The lock goes with the process, however it ends. A file system that
  // has no locks is written as it always was.
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK) refuse("another run is writing " + writing);
  if (empty && ::ftruncate(fd, 0) != 0) refuse(failure + reason(errno));
  return locked == 0;
}

// Opens `name` to be written on `unit` without losing anything, as
// take_to_write() takes it. `failure` begins the report of an open that
// fails.
int open_to_write(int unit, const std::string& name, int flags, bool empty,
                  const std::string& failure, bool& regular) {
  const int fd = open_file(name, flags);
  if (fd < 0) throw Error(failure + reason(errno));
  take_to_write(unit, fd, "file " + file_text(name) + " " + stream_text(unit),
                file_text(name) + (name.find('/') == std::string::npos ? " in this folder" : ""),
                empty, failure, regular);
  return fd;
}

// Writing a file that another stream has open would destroy it (a plot file
// given the name of the listing or of the parameter file), so that is
// refused before anything is truncated.
void refuse_if_open_elsewhere(int unit, const std::string& name) {
  const std::string holder = holder_of(unit, name, false);
  if (!holder.empty()) {
    throw Error("cannot write file " + file_text(name) + " " + stream_text(unit) +
                ": it is open as the " + holder);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Fields.

std::string fixed(double v, int w, int d) {
  if (!std::isfinite(v) || w <= 0 || d < 0) return stars(w);
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, "%#.*f", d, v);
  if (n < 0 || n >= static_cast<int>(sizeof buf)) return stars(w);
  std::string s(buf, static_cast<std::size_t>(n));
  if (static_cast<int>(s.size()) > w) {
    // The zero before the point is optional when the field is too narrow.
    if (s.rfind("0.", 0) == 0)
      s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0)
      s.erase(1, 1);
  }
  return right(s, w);
}

std::string sci(double v, int w, int d) {
  if (!std::isfinite(v) || w <= 0 || d < 0) return stars(w);
  char buf[128];
  int n = std::snprintf(buf, sizeof buf, "%#.*E", d, v);
  if (n < 0 || n >= static_cast<int>(sizeof buf)) return stars(w);
  std::string s(buf, static_cast<std::size_t>(n));
  std::size_t e = s.find('E');
  if (e == std::string::npos || s.size() - e != 4) return stars(w);  // exponent beyond two digits
  return right(s, w);
}

std::string integer(long long v, int w) { return right(std::to_string(v), w); }

std::string text(std::string_view s, int w) {
  if (w <= 0) return "";
  std::string r(s.substr(0, static_cast<std::size_t>(w)));
  r.resize(static_cast<std::size_t>(w), ' ');
  return r;
}

std::string skip(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

int text_length(std::string_view s) {
  std::size_t p = s.find_last_not_of(' ');
  return p == std::string_view::npos ? 0 : static_cast<int>(p + 1);
}

std::string trimmed(std::string_view s) {
  return std::string(s.substr(0, static_cast<std::size_t>(text_length(s))));
}

// ---------------------------------------------------------------------------
// Output.

void open_output(int unit, const std::string& name) {
  refuse_if_open_elsewhere(unit, name);
  close(unit);
  bool regular = false;
  const int fd = open_to_write(
      unit, name, O_WRONLY | O_CREAT, true,
      "cannot open file " + file_text(name) + " for writing " + stream_text(unit) + ": ", regular);
  Output& out = layer().outputs[unit];
  out = Output{};
  out.fd = fd;
  out.name = name;
  out.regular = regular;
  // A plot page has thousands of records; the listings are small, and each
  // of their records is on disk once written.
  out.gathered = unit == PLOT_FILE;
}

void open_standard_output(int unit, const std::string& what) {
  close(unit);
  const std::string label = what + " (standard output)";
  // A descriptor of its own, so that closing the stream leaves standard
  // output open (and no later file can take its number).
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) throw Error("cannot write the " + label + ": " + reason(errno));
  bool regular = false;
  const bool locked =
      take_to_write(unit, fd, "the " + label, "the file of the " + label, false, "", regular);
  Output& out = layer().outputs[unit];
  out = Output{};
  out.fd = fd;
  out.name = "-";
  out.label = label;
  out.locked = locked;
  // The shell opened it, perhaps to append to what it holds: it is never
  // cut back, as the console is not.
  out.regular = false;
}

std::string check_output_name(int unit, const std::string& name) {
  if (name.empty()) return "no file name was given";
  std::error_code ec;
  const std::filesystem::path path(name);
  if (path.has_parent_path() && !std::filesystem::is_directory(path.parent_path(), ec)) {
    return "there is no folder " + file_text(path.parent_path().string());
  }
  if (std::filesystem::is_directory(path, ec)) return file_text(name) + " is a folder";
  const std::string holder = holder_of(unit, name, false);
  if (!holder.empty()) return file_text(name) + " is open as the " + holder;
  return "";
}

void close(int unit) {
  Layer& l = layer();
  if (auto it = l.outputs.find(unit); it != l.outputs.end()) {
    const std::string failure = finish(unit, it->second);
    l.outputs.erase(it);
    if (!failure.empty()) throw Error(failure);
  }
  if (auto it = l.inputs.find(unit); it != l.inputs.end()) {
    if (it->second.owned) ::close(it->second.fd);
    l.inputs.erase(it);
  }
  if (auto it = l.directs.find(unit); it != l.directs.end()) {
    const int fd = it->second.fd;
    const std::string name = it->second.name;
    l.directs.erase(it);
    if (::close(fd) != 0) {
      throw Error("cannot finish writing file " + file_text(name) + " " + stream_text(unit) + ": " +
                  reason(errno));
    }
  }
}

bool is_open(int unit) {
  Layer& l = layer();
  return unit == CONSOLE || l.outputs.count(unit) || l.inputs.count(unit) || l.directs.count(unit);
}

std::string file_name(int unit) {
  Layer& l = layer();
  if (auto it = l.outputs.find(unit); it != l.outputs.end()) return it->second.name;
  if (auto it = l.inputs.find(unit); it != l.inputs.end()) return it->second.name;
  if (auto it = l.directs.find(unit); it != l.directs.end()) return it->second.name;
  return "";
}

void write(int unit, std::string_view record) {
  std::string r(record);
  r += "\r\n";
  write_raw(unit, r);
  if (unit == CONSOLE) layer().console.question.clear();
}

void write_free(int unit, std::string_view item) {
  std::string r = " ";
  r += item;
  write(unit, r);
}

void prompt(std::string_view t) {
  write_raw(CONSOLE, t);
  layer().console.question = t;
}

void put(int unit, std::string_view bytes) { write_raw(unit, bytes); }

void echo_reals(std::span<const float> values) {
  std::string r;
  for (float v : values) r.append(" ").append(free_real(v));
  write(CONSOLE, r);
}

void echo_ints(std::span<const int> values) {
  std::string r;
  for (int v : values) r.append(" ").append(std::to_string(v));
  write(CONSOLE, r);
}

// ---------------------------------------------------------------------------
// Input.

void open_input(int unit, const std::string& name) {
  close(unit);
  // Reading a file that the run writes would read what it overwrites (the
  // current table of mcvee over the answers).
  const std::string holder = holder_of(unit, name, true);
  if (!holder.empty()) {
    throw Error("cannot read file " + file_text(name) + " " + stream_text(unit) +
                ": it is open as the " + holder);
  }
  const int fd = open_file(name, O_RDONLY);
  if (fd < 0) {
    throw Error("cannot open file " + file_text(name) + " for reading " + stream_text(unit) + ": " +
                reason(errno));
  }
  // The file opened is the one compared, whatever happened to the name.
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    const std::string opened = holder_of(unit, st, true);
    if (!opened.empty()) {
      ::close(fd);
      throw Error("cannot read file " + file_text(name) + " " + stream_text(unit) +
                  ": it is open as the " + opened);
    }
  }
  Input& in = layer().inputs[unit];
  in = Input{};
  in.fd = fd;
  in.owned = true;
  in.name = name;
}

namespace {

// Collects `count` free-form items, starting on a new line; the rest of the
// last line is skipped. `parse` turns an item into its value, false when it
// cannot; a bad item is reported on its own line, or at the keyboard asked
// again.
template <class T, class Parse>
std::vector<T> read_values(int unit, int count, std::string_view what, std::string_view expected,
                           Parse parse) {
  std::vector<T> values(static_cast<std::size_t>(std::max(count, 0)));
  const std::string question = layer().console.question;
  for (;;) {
    std::optional<std::string> bad;
    int found = 0;
    while (found < count && !bad) {
      const std::string line = next_line(unit, what);
      std::size_t i = 0;
      while (i < line.size() && found < count) {
        while (i < line.size() && is_separator(line[i])) ++i;
        std::size_t j = i;
        while (j < line.size() && !is_separator(line[j])) ++j;
        if (j > i) {
          std::string item = line.substr(i, j - i);
          if (!parse(item, values[static_cast<std::size_t>(found)])) {
            bad = std::move(item);
            break;
          }
          ++found;
        }
        i = j;
      }
    }
    if (!bad) return values;
    const std::string problem = quote_text(*bad) + " is not " + std::string(expected);
    if (unit != KEYBOARD) {
      throw Error("cannot read " + std::string(what) + " from " + stream_name(unit) + ", line " +
                  std::to_string(input(unit).line) + ": " + problem);
    }
    // A typo at the keyboard costs one more try, not the session.
    write(CONSOLE, " Invalid " + std::string(what) + ": " + problem);
    prompt(question);
  }
}

}  // namespace

std::vector<float> read_reals(int unit, int count, std::string_view what) {
  return read_values<float>(unit, count, what, "a number", parse_real);
}

std::vector<int> read_ints(int unit, int count, std::string_view what) {
  return read_values<int>(unit, count, what, "a whole number", parse_int);
}

float read_real(int unit, std::string_view what) { return read_reals(unit, 1, what)[0]; }

int read_int(int unit, std::string_view what) { return read_ints(unit, 1, what)[0]; }

std::string read_text(int unit, int width, std::string_view what) {
  return text(next_line(unit, what), width);
}

std::string describe(int unit) { return stream_name(unit); }

int last_line(int unit) {
  if (unit != KEYBOARD && !layer().inputs.count(unit)) return 0;
  return input(unit).line;
}

// ---------------------------------------------------------------------------
// The invalid-answer rule.

void reject(int unit, std::string_view what, std::string_view problem) {
  if (unit == KEYBOARD) {
    write(CONSOLE, " Invalid " + std::string(what) + ": " + std::string(problem));
    return;
  }
  throw Error("invalid " + std::string(what) + " in " + stream_name(unit) + ", line " +
              std::to_string(last_line(unit)) + ": " + std::string(problem));
}

namespace {
template <class T, class Read, class Echo, class Check>
T ask(int unit, std::string_view prompt_text, std::string_view what, Read read, Echo echo,
      const Check& check) {
  for (;;) {
    prompt(prompt_text);
    T value = read();
    if (unit == PARAMETER_FILE) echo(value);
    std::string problem = check ? check(value) : std::string();
    if (problem.empty()) return value;
    reject(unit, what, problem);
  }
}
}  // namespace

float ask_real(int unit, std::string_view prompt_text, std::string_view what,
               const std::function<std::string(float)>& check) {
  return ask<float>(
      unit, prompt_text, what, [&] { return read_real(unit, what); },
      [](float v) { echo_reals(std::span<const float>(&v, 1)); }, check);
}

int ask_int(int unit, std::string_view prompt_text, std::string_view what,
            const std::function<std::string(int)>& check) {
  return ask<int>(
      unit, prompt_text, what, [&] { return read_int(unit, what); },
      [](int v) { echo_ints(std::span<const int>(&v, 1)); }, check);
}

std::vector<float> ask_reals(int unit, std::string_view prompt_text, int count,
                             std::string_view what,
                             const std::function<std::string(const std::vector<float>&)>& check) {
  return ask<std::vector<float>>(
      unit, prompt_text, what, [&] { return read_reals(unit, count, what); },
      [](const std::vector<float>& v) { echo_reals(v); }, check);
}

std::vector<int> ask_ints(int unit, std::string_view prompt_text, int count, std::string_view what,
                          const std::function<std::string(const std::vector<int>&)>& check) {
  return ask<std::vector<int>>(
      unit, prompt_text, what, [&] { return read_ints(unit, count, what); },
      [](const std::vector<int>& v) { echo_ints(v); }, check);
}

// ---------------------------------------------------------------------------
// Direct-access file.

void open_direct(int unit, const std::string& name, int record_length) {
  refuse_if_open_elsewhere(unit, name);
  close(unit);
  // One open: a missing file is created, an existing one is used as it is,
  // and a failure is reported with its own reason.
  bool regular = false;
  const int fd = open_to_write(
      unit, name, O_RDWR | O_CREAT, false,
      "cannot open file " + file_text(name) + " " + stream_text(unit) + ": ", regular);
  Direct& d = layer().directs[unit];
  d.fd = fd;
  d.name = name;
  d.record_length = record_length;
}

namespace {
Direct& direct(int unit) {
  auto it = layer().directs.find(unit);
  if (it == layer().directs.end()) {
    throw Error("stream " + std::to_string(unit) + " has no direct-access file open");
  }
  return it->second;
}

off_t record_offset(const Direct& d, int record) {
  return static_cast<off_t>(record - 1) * static_cast<off_t>(d.record_length);
}
}  // namespace

void write_direct(int unit, int record, std::span<const std::byte> bytes) {
  Direct& d = direct(unit);
  const std::string which = "record " + std::to_string(record) + " of file " + file_text(d.name);
  if (record < 1 || static_cast<int>(bytes.size()) > d.record_length) {
    throw Error("cannot write " + which);
  }
  std::vector<char> buf(static_cast<std::size_t>(d.record_length), 0);
  std::memcpy(buf.data(), bytes.data(), bytes.size());
  std::size_t done = 0;
  while (done < buf.size()) {
    const ssize_t n = ::pwrite(d.fd, buf.data() + done, buf.size() - done,
                               record_offset(d, record) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      // Part of a record at the end of the file would read as a record.
      const off_t at = record_offset(d, record);
      struct stat st {};
      if (::fstat(d.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > at &&
          st.st_size < at + d.record_length) {
        [[maybe_unused]] const int cut = ::ftruncate(d.fd, at);
      }
      throw Error("cannot write " + which + ": " + reason(err));
    }
    done += static_cast<std::size_t>(n);
  }
}

void read_direct(int unit, int record, std::span<std::byte> bytes) {
  Direct& d = direct(unit);
  const std::string which = "record " + std::to_string(record) + " of file " + file_text(d.name);
  if (record < 1 || static_cast<int>(bytes.size()) > d.record_length) {
    throw Error("cannot read " + which);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(d.fd, bytes.data() + done, bytes.size() - done,
                              record_offset(d, record) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error("cannot read " + which + ": " + reason(errno));
    if (n == 0) throw Error("cannot read " + which + ": the file has no such record");
    done += static_cast<std::size_t>(n);
  }
}

// ---------------------------------------------------------------------------
// Program frame.

void stop() { throw OrderlyStop{}; }

int stop_signal() { return stop_signal_number.load(); }

void check_stop_signal() {
  if (const int sig = stop_signal(); sig != 0) throw Interrupted{sig};
}

int run_program(const std::function<void()>& body) {
  // A console pipe whose reader has gone, or a file-size limit, fails the
  // write, which is reported, instead of killing the program with its files
  // half written.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const StopSignals signals;
  std::vector<std::string> reports;
  int interrupted = 0;
  try {
    try {
      body();
    } catch (const OrderlyStop&) {
      write(CONSOLE, "Stop - Program terminated.");
    }
  } catch (const Interrupted& i) {
    interrupted = i.signal;
    reports.push_back(std::string("stopped by ") + signal_text(i.signal) +
                      "; every record written so far is kept");
  } catch (const std::exception& e) {
    reports.emplace_back(e.what());
  }
  for (std::string& failure : close_all()) reports.push_back(std::move(failure));
  for (const std::string& r : reports) std::cerr << "error: " << r << "\r\n";
  std::cerr.flush();
  if (interrupted != 0) return 128 + interrupted;
  return reports.empty() ? 0 : 2;
}

void reset() {
  close_all();
  Layer& l = layer();
  l.console = Console{};
  l.keyboard = standard_input();
}

void set_console(std::ostream* os) {
  Console& c = layer().console;
  const int fd = c.fd;
  c = Console{};
  c.fd = fd;
  c.test = os;
}

void console_on_standard_error(bool on) {
  Console& c = layer().console;
  c.fd = on ? STDERR_FILENO : STDOUT_FILENO;
}

void set_keyboard(std::istream* is) {
  Layer& l = layer();
  l.keyboard = standard_input();
  if (is != nullptr) l.keyboard.stream = is;
}

}  // namespace io
