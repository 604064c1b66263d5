/*
 * Turns sweep results into comma-separated lines on the stream CSV_FILE. A requested name and its
 * columns wait in two file-level variables until csv_start_requested() takes them, opens the file
 * or standard output and writes the header. After that, SweepCsv::sweep() sets what the following
 * rows share, and row() walks the column table to build one cell per column. Header and rows both
 * pass through csv_row(), so quoting happens in one place.
 */
#include "cli/csv.h"

#include <charconv>
#include <utility>

#include "io/io.h"

namespace cli {

namespace {

// The file of csv_request(), until it is opened.
std::string requested;
// A view only: the column table must stay alive until the request is opened.
std::span<const CsvColumn> requested_columns;

}  // namespace

void csv_row(const std::vector<std::string>& cells) {
  std::string r;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k > 0) r += ',';
    r += csv_cell(cells[k]);
  }
  r += '\n';
  io::put(CSV_FILE, r);
}

void csv_start(const std::string& name, const std::vector<std::string>& header) {
  io::open_output(CSV_FILE, name);
  csv_row(header);
}

namespace {
std::vector<std::string> header_of(std::span<const CsvColumn> columns) {
  std::vector<std::string> header;
  for (const CsvColumn& c : columns) header.emplace_back(c.name);
  return header;
}
}  // namespace

void csv_start(const std::string& name, std::span<const CsvColumn> columns) {
  csv_start(name, header_of(columns));
}

void csv_request(const std::string& name, std::span<const CsvColumn> columns) {
  requested = name;
  requested_columns = columns;
}

void csv_start_requested() {
  if (requested.empty()) return;
  // Both are emptied before anything is opened, so a second call returns at the check above
  // instead of rewriting the file from the start.
  const std::string name = std::exchange(requested, {});
  const std::span<const CsvColumn> columns = std::exchange(requested_columns, {});
  if (name != STANDARD_OUTPUT) {
    csv_start(name, columns);
    return;
  }
  io::open_standard_output(CSV_FILE, "CSV output");
  csv_row(header_of(columns));
}

SweepCsv::SweepCsv(std::string program, std::span<const CsvColumn> columns)
    : program_(std::move(program)), columns_(columns) {}

bool SweepCsv::on() const { return io::is_open(CSV_FILE); }

void SweepCsv::sweep(CsvSweep line) {
  ++number_;
  line_ = std::move(line);
}

// Call sweep() first: before it the number is 0 and the shared fields hold their start values.
void SweepCsv::row(const CsvSeparation& s) const {
  if (!on()) return;
  std::vector<std::string> cells;
  for (const CsvColumn& c : columns_) {
    switch (c.field) {
      case CsvField::PROGRAM:
        cells.push_back(program_);
        break;
      case CsvField::SWEEP:
        cells.push_back(std::to_string(number_));
        break;
      case CsvField::ANGLE:
        cells.push_back(csv_number(line_.angle_deg));
        break;
      case CsvField::POLARIZATION:
        cells.push_back(csv_number(line_.polarization));
        break;
      case CsvField::POINTS:
        cells.push_back(std::to_string(line_.points));
        break;
      case CsvField::SEPARATION:
        cells.push_back(csv_number(s.separation));
        break;
      case CsvField::UNIT:
        cells.push_back(line_.unit);
        break;
      case CsvField::SEPARATION_M:
        cells.push_back(csv_number(s.separation_m));
        break;
      case CsvField::VALUE: {
        const auto k = static_cast<std::size_t>(c.value);
        // An index past the end gives an empty cell, not a missing one, so later columns stay
        // under their headings. With no values at all, each VALUE cell is empty.
        cells.push_back(k < s.values.size() ? csv_number(s.values[k]) : std::string());
        break;
      }
      case CsvField::NOTE: {
        // A note that is empty or all blanks gives npos, and substr(npos) would throw, hence the
        // empty view.
        const std::size_t first = s.note.find_first_not_of(' ');
        cells.emplace_back(first == std::string_view::npos ? std::string_view()
                                                           : s.note.substr(first));
        break;
      }
      case CsvField::FREQUENCY:
        cells.push_back(csv_number(line_.frequency_ghz));
        break;
      case CsvField::SELF_TERM: {
        const auto k = static_cast<std::size_t>(c.value);
        cells.push_back(k < line_.self_terms.size() ? csv_number(line_.self_terms[k])
                                                    : std::string());
        break;
      }
    }
  }
  csv_row(cells);
}

std::string csv_number(float v) {
  char buf[64];
  // The float overload matters: 0.1f gives "0.1", while widened to double it would give
  // 0.10000000149011612. The text does not depend on the locale, so the decimal mark is never a
  // comma.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// For example, a"b,c becomes "a""b,c", while plain text comes back unchanged.
std::string csv_cell(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

}  // namespace cli
