#include "cli/csv.h"

#include <charconv>
#include <utility>

#include "io/io.h"

namespace cli {

namespace {
bool on = false;
int sweeps = 0;
// The file of csv_request(), until it is opened.
std::string requested;
std::vector<std::string> requested_columns;

void line(const std::vector<std::string>& cells) {
  std::string r;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k > 0) r += ',';
    r += csv_cell(cells[k]);
  }
  r += '\n';
  io::put(CSV_FILE, r);
}
}  // namespace

void csv_start(const std::string& name, const std::vector<std::string>& columns) {
  io::open_output(CSV_FILE, name);
  on = true;
  sweeps = 0;
  line(columns);
}

void csv_request(const std::string& name, const std::vector<std::string>& columns) {
  requested = name;
  requested_columns = columns;
}

void csv_start_requested() {
  if (requested.empty()) return;
  const std::string name = std::exchange(requested, {});
  csv_start(name, std::exchange(requested_columns, {}));
}

bool csv_on() { return on && io::is_open(CSV_FILE); }

int csv_next_sweep() { return ++sweeps; }

void csv_row(const std::vector<std::string>& cells) {
  if (csv_on()) line(cells);
}

void csv_sweep_row(std::vector<std::string> cells, std::span<const float> values, std::size_t count,
                   std::string_view note) {
  if (!csv_on()) return;
  for (std::size_t k = 0; k < count; ++k) {
    cells.push_back(k < values.size() ? csv_number(values[k]) : std::string());
  }
  const std::size_t first = note.find_first_not_of(' ');
  cells.emplace_back(first == std::string_view::npos ? std::string_view() : note.substr(first));
  csv_row(cells);
}

std::string csv_number(float v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string csv_cell(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

void reset_csv_for_tests() {
  on = false;
  sweeps = 0;
  requested.clear();
  requested_columns.clear();
}

}  // namespace cli
