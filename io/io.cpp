#include "io/io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

namespace io {
namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(std::max(w, 0)), '*'); }

std::string right(const std::string& s, int w) {
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// ---------------------------------------------------------------------------
// Streams.

struct Output {
  std::ofstream file;
  std::string name;
};

struct Input {
  std::istream* in = nullptr;
  std::unique_ptr<std::ifstream> owned;
  std::string name;
  int line = 0;
};

struct Direct {
  std::fstream file;
  std::string name;
  int record_length = 0;
};

struct Layer {
  std::ostream* console = &std::cout;
  std::istream* keyboard = &std::cin;
  std::map<int, Output> outputs;
  std::map<int, Input> inputs;
  std::map<int, Direct> directs;
  Input keyboard_state;
};

Layer& layer() {
  static Layer l;
  return l;
}

std::string quote_text(std::string_view s) {
  std::string q = "\"";
  q += s;
  q += "\"";
  return q;
}

std::string stream_name(int unit) {
  Layer& l = layer();
  if (unit == KEYBOARD) return "the keyboard";
  if (unit == CONSOLE) return "the console";
  if (auto it = l.inputs.find(unit); it != l.inputs.end()) {
    return (unit == PARAMETER_FILE ? "parameter file '" : "file '") + it->second.name + "'";
  }
  if (auto it = l.outputs.find(unit); it != l.outputs.end())
    return "file '" + it->second.name + "'";
  if (auto it = l.directs.find(unit); it != l.directs.end())
    return "file '" + it->second.name + "'";
  return "stream " + std::to_string(unit);
}

Input& input(int unit) {
  Layer& l = layer();
  if (unit == KEYBOARD) {
    l.keyboard_state.in = l.keyboard;
    return l.keyboard_state;
  }
  auto it = l.inputs.find(unit);
  if (it == l.inputs.end()) {
    throw Error("cannot read from stream " + std::to_string(unit) + ": no file is open on it");
  }
  return it->second;
}

void flush_console() { layer().console->flush(); }

// Reads the next line of an input stream; CR LF and LF line ends are both
// accepted. Running out of input is a failure of the read in progress.
std::string next_line(int unit, std::string_view what) {
  Input& in = input(unit);
  flush_console();
  std::string line;
  if (!std::getline(*in.in, line)) {
    throw Error("end of " + stream_name(unit) + (unit == KEYBOARD ? " input" : "") +
                " reached while reading " + std::string(what) +
                (in.line > 0 ? " (after line " + std::to_string(in.line) + ")" : ""));
  }
  ++in.line;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

// Collects `count` free-form items, starting on a new line; the rest of the
// last line is skipped. Each item is handed to `take` as soon as it is found,
// so a bad item is reported on its own line.
template <class Take>
void read_items(int unit, int count, std::string_view what, Take take) {
  int found = 0;
  while (found < count) {
    std::string line = next_line(unit, what);
    std::size_t i = 0;
    while (i < line.size() && found < count) {
      while (i < line.size() && is_separator(line[i])) ++i;
      std::size_t j = i;
      while (j < line.size() && !is_separator(line[j])) ++j;
      if (j > i) take(found++, line.substr(i, j - i));
      i = j;
    }
  }
}

[[noreturn]] void unreadable(int unit, std::string_view what, const std::string& item,
                             std::string_view expected) {
  throw Error("cannot read " + std::string(what) + " from " + stream_name(unit) + ", line " +
              std::to_string(input(unit).line) + ": " + quote_text(item) + " is not " +
              std::string(expected));
}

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

void write_raw(int unit, std::string_view bytes) {
  Layer& l = layer();
  if (unit == CONSOLE) {
    l.console->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return;
  }
  auto it = l.outputs.find(unit);
  if (it == l.outputs.end()) {
    throw Error("cannot write to stream " + std::to_string(unit) + ": no file is open on it");
  }
  it->second.file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!it->second.file) {
    throw Error("cannot write to file '" + it->second.name + "' (disk full or not writable)");
  }
}

// Closes everything; returns what went wrong finishing a file, "" if nothing.
std::string close_all_quietly() {
  Layer& l = layer();
  std::string failure;
  for (auto& [unit, out] : l.outputs) {
    out.file.close();
    if (out.file.fail() && failure.empty()) {
      failure = "cannot finish writing file '" + out.name + "' (disk full or not writable)";
    }
  }
  l.outputs.clear();
  for (auto& [unit, d] : l.directs) d.file.close();
  l.directs.clear();
  l.inputs.clear();
  l.console->flush();
  return failure;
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

namespace {
// Writing a file that another stream has open would destroy it (a plot file
// given the name of the listing or of the parameter file), so that is
// refused before anything is truncated.
void refuse_if_open_elsewhere(int unit, const std::string& name) {
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return;
  auto check = [&](int other, const std::string& other_name, const char* as) {
    if (other == unit) return;
    std::error_code eq;
    if (std::filesystem::equivalent(name, other_name, eq)) {
      throw Error("cannot write file '" + name + "' (stream " + std::to_string(unit) +
                  "): it is open as the " + as + " '" + other_name + "'");
    }
  };
  Layer& l = layer();
  for (const auto& [u, in] : l.inputs) {
    check(u, in.name, u == PARAMETER_FILE ? "parameter file" : "input file");
  }
  for (const auto& [u, out] : l.outputs) {
    check(u, out.name,
          u == LISTING_FILE ? "listing file"
          : u == PLOT_FILE  ? "plot file"
                            : "output file");
  }
  for (const auto& [u, d] : l.directs) check(u, d.name, "current file");
}
}  // namespace

void open_output(int unit, const std::string& name) {
  Layer& l = layer();
  refuse_if_open_elsewhere(unit, name);
  close(unit);
  Output& out = l.outputs[unit];
  out.name = name;
  out.file.open(name, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out.file) {
    l.outputs.erase(unit);
    throw Error("cannot open file '" + name + "' for writing (stream " + std::to_string(unit) +
                "): " + std::strerror(errno));
  }
}

void close(int unit) {
  Layer& l = layer();
  if (auto it = l.outputs.find(unit); it != l.outputs.end()) {
    it->second.file.close();
    bool failed = it->second.file.fail();
    std::string name = it->second.name;
    l.outputs.erase(it);
    if (failed)
      throw Error("cannot finish writing file '" + name + "' (disk full or not writable)");
  }
  if (auto it = l.inputs.find(unit); it != l.inputs.end()) l.inputs.erase(it);
  if (auto it = l.directs.find(unit); it != l.directs.end()) l.directs.erase(it);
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
  // Rows of a long sweep show as they come, through a pipe too.
  if (unit == CONSOLE) flush_console();
}

void write_free(int unit, std::string_view item) {
  std::string r = " ";
  r += item;
  write(unit, r);
}

void prompt(std::string_view t) { write_raw(CONSOLE, t); }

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
  Layer& l = layer();
  close(unit);
  auto f = std::make_unique<std::ifstream>(name, std::ios::in | std::ios::binary);
  if (!*f) {
    throw Error("cannot open file '" + name + "' for reading (stream " + std::to_string(unit) +
                "): " + std::strerror(errno));
  }
  Input& in = l.inputs[unit];
  in.in = f.get();
  in.owned = std::move(f);
  in.name = name;
  in.line = 0;
}

std::vector<float> read_reals(int unit, int count, std::string_view what) {
  std::vector<float> values(static_cast<std::size_t>(std::max(count, 0)));
  read_items(unit, count, what, [&](int k, const std::string& item) {
    if (!parse_real(item, values[static_cast<std::size_t>(k)])) {
      unreadable(unit, what, item, "a number");
    }
  });
  return values;
}

std::vector<int> read_ints(int unit, int count, std::string_view what) {
  std::vector<int> values(static_cast<std::size_t>(std::max(count, 0)));
  read_items(unit, count, what, [&](int k, const std::string& item) {
    if (!parse_int(item, values[static_cast<std::size_t>(k)])) {
      unreadable(unit, what, item, "a whole number");
    }
  });
  return values;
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
  Layer& l = layer();
  refuse_if_open_elsewhere(unit, name);
  close(unit);
  Direct& d = l.directs[unit];
  d.name = name;
  d.record_length = record_length;
  d.file.open(name, std::ios::in | std::ios::out | std::ios::binary);
  if (!d.file) {
    // A missing file is created; an existing one is used as it is.
    std::ofstream create(name, std::ios::out | std::ios::binary);
    create.close();
    d.file.clear();
    d.file.open(name, std::ios::in | std::ios::out | std::ios::binary);
  }
  if (!d.file) {
    l.directs.erase(unit);
    throw Error("cannot open file '" + name + "' (stream " + std::to_string(unit) +
                "): " + std::strerror(errno));
  }
}

namespace {
Direct& direct(int unit) {
  auto it = layer().directs.find(unit);
  if (it == layer().directs.end()) {
    throw Error("stream " + std::to_string(unit) + " has no direct-access file open");
  }
  return it->second;
}
}  // namespace

void write_direct(int unit, int record, std::span<const std::byte> bytes) {
  Direct& d = direct(unit);
  if (record < 1 || static_cast<int>(bytes.size()) > d.record_length) {
    throw Error("cannot write record " + std::to_string(record) + " of file '" + d.name + "'");
  }
  std::vector<char> buf(static_cast<std::size_t>(d.record_length), 0);
  std::memcpy(buf.data(), bytes.data(), bytes.size());
  d.file.clear();
  d.file.seekp(static_cast<std::streamoff>(record - 1) * d.record_length);
  d.file.write(buf.data(), static_cast<std::streamsize>(buf.size()));
  if (!d.file) {
    throw Error("cannot write record " + std::to_string(record) + " of file '" + d.name +
                "' (disk full or not writable)");
  }
}

void read_direct(int unit, int record, std::span<std::byte> bytes) {
  Direct& d = direct(unit);
  if (record < 1 || static_cast<int>(bytes.size()) > d.record_length) {
    throw Error("cannot read record " + std::to_string(record) + " of file '" + d.name + "'");
  }
  d.file.clear();
  d.file.seekg(static_cast<std::streamoff>(record - 1) * d.record_length);
  d.file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (d.file.gcount() != static_cast<std::streamsize>(bytes.size())) {
    d.file.clear();
    throw Error("cannot read record " + std::to_string(record) + " of file '" + d.name +
                "': the file has no such record");
  }
}

// ---------------------------------------------------------------------------
// Program frame.

void stop() { throw OrderlyStop{}; }

int run_program(const std::function<void()>& body) {
  try {
    try {
      body();
    } catch (const OrderlyStop&) {
      write(CONSOLE, "Stop - Program terminated.");
    }
    std::string failure = close_all_quietly();
    if (failure.empty()) return 0;
    std::cerr << "error: " << failure << "\r\n" << std::flush;
    return 2;
  } catch (const Error& e) {
    close_all_quietly();
    std::cerr << "error: " << e.what() << "\r\n" << std::flush;
    return 2;
  } catch (const std::exception& e) {
    close_all_quietly();
    std::cerr << "error: " << e.what() << "\r\n" << std::flush;
    return 2;
  }
}

void reset() {
  close_all_quietly();
  Layer& l = layer();
  l.console = &std::cout;
  l.keyboard = &std::cin;
  l.keyboard_state = Input{};
}

void set_console(std::ostream* os) { layer().console = os ? os : &std::cout; }

void set_keyboard(std::istream* is) {
  Layer& l = layer();
  l.keyboard = is ? is : &std::cin;
  l.keyboard_state = Input{};
}

}  // namespace io
