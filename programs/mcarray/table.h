// The tables of a TOML file as mcarray reads them: every problem found
// kept with its file and line, each key remembered as asked for, so that
// the keys nobody asked for can be reported. Private to mcarray.
#pragma once

#include <toml++/toml.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mcarray/job.h"

namespace mcarray {

inline std::string number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

inline std::string quoted(const toml::node& n) {
  std::ostringstream os;
  n.visit([&](const auto& v) { os << v; });
  std::string s = os.str();
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

inline std::string absolute(const std::string& name) {
  std::error_code ec;
  const auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(name), ec);
  return ec ? name : p.string();
}

// A problem found, kept with its file and line so that the report can
// list each file's problems in the order of its lines.
struct Found {
  std::string file;
  int line = 0;
  std::string text;
};

struct Ctx {
  std::string file;
  std::vector<Found>& found;
  void add(int line, const std::string& key, const std::string& what, const std::string& allowed) {
    found.push_back({file, line, problem(file, line, key, what, allowed)});
  }
  std::size_t count() const { return found.size(); }
};

// One table of the file: its values by key, each key remembered as asked
// for, so that the keys nobody asked for can be reported.
class Table {
 public:
  Table(Ctx& c, const toml::table* t, std::string name, int line)
      : c_(c), t_(t), name_(std::move(name)), line_(line) {}

  int line() const { return line_; }
  std::string key(const std::string& k) const { return name_ + "." + k; }
  bool has(const char* k) const { return t_ && t_->get(k); }
  int line_of(const char* k) const {
    const toml::node* n = t_ ? t_->get(k) : nullptr;
    return n ? static_cast<int>(n->source().begin.line) : line_;
  }
  const toml::node* get(const char* k) {
    asked_.insert(k);
    return t_ ? t_->get(k) : nullptr;
  }
  void bad(const char* k, const std::string& what, const std::string& allowed) {
    c_.add(line_of(k), key(k), what, allowed);
  }
  void missing(const char* k, const std::string& allowed) {
    c_.add(line_, key(k), "missing", allowed);
  }

  std::optional<double> number(const char* k, const std::string& allowed, bool required) {
    const toml::node* n = get(k);
    if (!n) {
      if (required) missing(k, allowed);
      return std::nullopt;
    }
    if (!n->is_number()) {
      bad(k, quoted(*n) + " is not a number", allowed);
      return std::nullopt;
    }
    const double v = *n->value<double>();
    if (!std::isfinite(v)) {
      bad(k, quoted(*n) + " is not a finite number", allowed);
      return std::nullopt;
    }
    return v;
  }
  std::optional<long long> integer(const char* k, const std::string& allowed, bool required) {
    const toml::node* n = get(k);
    if (!n) {
      if (required) missing(k, allowed);
      return std::nullopt;
    }
    if (!n->is_integer()) {
      bad(k, quoted(*n) + " is not an integer", allowed);
      return std::nullopt;
    }
    return *n->value<long long>();
  }
  std::optional<std::string> text(const char* k, const std::string& allowed, bool required) {
    const toml::node* n = get(k);
    if (!n) {
      if (required) missing(k, allowed);
      return std::nullopt;
    }
    if (!n->is_string() || n->value<std::string>()->empty()) {
      bad(k, quoted(*n) + " is not a text" + (n->is_string() ? " of one character or more" : ""),
          allowed);
      return std::nullopt;
    }
    return *n->value<std::string>();
  }
  std::optional<bool> boolean(const char* k, const std::string& allowed) {
    const toml::node* n = get(k);
    if (!n) return std::nullopt;
    if (!n->is_boolean()) {
      bad(k, quoted(*n) + " is not true or false", allowed);
      return std::nullopt;
    }
    return *n->value<bool>();
  }
  // One of two keys that say the same in two units; neither is nullopt.
  std::optional<double> either(const char* a, const char* b, const std::string& allowed,
                               bool required, bool& second) {
    second = has(b) && !has(a);
    if (has(a) && has(b)) {
      get(a);
      get(b);
      bad(b, "given with " + key(a), "one of " + key(a) + " and " + key(b) + ": " + allowed);
      return std::nullopt;
    }
    if (!has(a) && !has(b)) {
      get(a);
      if (required) missing(a, allowed + " (or " + key(b) + ")");
      return std::nullopt;
    }
    return number(second ? b : a, allowed, true);
  }

  // Every key of the table that was not asked for.
  void unknown(const std::string& allowed) {
    if (!t_) return;
    for (const auto& [k, v] : *t_) {
      if (!asked_.count(std::string(k.str()))) {
        c_.add(static_cast<int>(k.source().begin.line), key(std::string(k.str())), "unknown key",
               allowed);
      }
    }
  }

 private:
  Ctx& c_;
  const toml::table* t_;
  std::string name_;
  int line_;
  std::set<std::string> asked_;
};

inline std::string points_allowed(int least, int most, const char* what) {
  return "an integer from " + std::to_string(least) + " to " + std::to_string(most) + ": " + what;
}

// Without blanks and tabs at either end.
inline std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The cells of a CSV line, each trimmed.
inline std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = line.find(',', at);
    std::string cell = trim(line.substr(at, comma == std::string::npos ? comma : comma - at));
    cells.push_back(cell);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return cells;
}

}  // namespace mcarray
