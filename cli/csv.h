// The sweeps of a run as CSV, for spreadsheets and numpy: one header line,
// then one row per separation of every sweep, listed or not. Plain LF line
// ends; numbers in the shortest form that reads back as the same single
// precision value.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Stream of the CSV file.
inline constexpr int CSV_FILE = 67;

// Opens the file (created, or rewritten from the start) and writes the
// header line.
void csv_start(const std::string& name, const std::vector<std::string>& columns);
// The same, put off until csv_start_requested(): the CSV file of the
// command line is opened once the run's input is open, so that it is never
// the file the answers come from.
void csv_request(const std::string& name, const std::vector<std::string>& columns);
void csv_start_requested();
// True while a CSV file is being written.
bool csv_on();
// Numbers the sweeps of the run 1, 2, ...
int csv_next_sweep();
// One row; each cell is quoted only where CSV needs it.
void csv_row(const std::vector<std::string>& cells);

// One row of a sweep: the leading cells, then `count` value cells (all
// empty when `values` is empty: a separation without result), then the
// note of such a row without its leading blanks.
void csv_sweep_row(std::vector<std::string> cells, std::span<const float> values, std::size_t count,
                   std::string_view note);

// A number as a cell: the shortest text that reads back as v.
std::string csv_number(float v);
// A cell quoted as CSV wants it: in double quotes, inner quotes doubled,
// when it holds a comma, a quote or a line end.
std::string csv_cell(std::string_view text);

// Back to the program-start state, closing nothing (for tests).
void reset_csv_for_tests();

}  // namespace cli
