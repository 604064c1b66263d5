// The sweeps of a run as CSV, for spreadsheets and numpy: one header line,
// then one row per separation of every sweep, listed or not. Plain LF line
// ends; numbers in the shortest form that reads back as the same single
// precision value. One writer serves every program; each program gives its
// columns as a table (mcarray's matrix file, whose rows are pairs of
// elements, gives its header and cells as text).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Stream of the CSV file.
inline constexpr int CSV_FILE = 67;
// The name of the CSV file that means standard output (the console then
// goes to standard error).
inline constexpr std::string_view STANDARD_OUTPUT = "-";

// What a column holds.
enum class CsvField {
  PROGRAM,       // the program's name
  SWEEP,         // the number of the sweep in the run: 1, 2, ...
  ANGLE,         // the angle of the radial line, degrees
  POLARIZATION,  // 0 linear, -1 right-hand, +1 left-hand circular
  POINTS,        // the points of the integrals
  SEPARATION,    // the separation as entered
  UNIT,          // its unit: in, ft, cm, mm, m or wavelengths
  SEPARATION_M,  // the centre distance in metres
  VALUE,         // one of the computed values of the separation
  NOTE,          // why the separation has no result
  FREQUENCY,     // the frequency of the run, GHz
  SELF_TERM,     // one of the run's self terms, in every row of its sweeps
};

struct CsvColumn {
  const char* name;
  CsvField field;
  int value = 0;  // for VALUE and SELF_TERM: which of the values
};

// The radial line that the rows of a sweep share, and what they share with
// every other sweep of the run: the frequency and the self terms (G of a
// patch; Re and Im of Z11, then of Z22, of the dipoles).
struct CsvSweep {
  float angle_deg = 0.0f;
  float polarization = 0.0f;
  int points = 0;
  std::string unit;
  float frequency_ghz = 0.0f;
  std::vector<float> self_terms;
};

// One separation of a sweep.
struct CsvSeparation {
  float separation = 0.0f;
  float separation_m = 0.0f;
  std::span<const float> values;  // empty: the separation has no result
  std::string_view note;          // the note of its listing row
};

// Opens the file (created, or rewritten from the start) and writes the
// header line of the columns.
void csv_start(const std::string& name, std::span<const CsvColumn> columns);
void csv_start(const std::string& name, const std::vector<std::string>& header);

// The CSV file of the command line ("" for none; STANDARD_OUTPUT for
// standard output), opened by csv_start_requested() once the run's input is
// open, so that it is never the file the answers come from. A request
// replaces the one before.
void csv_request(const std::string& name, std::span<const CsvColumn> columns);
void csv_start_requested();

// One row of an open CSV file; each cell is quoted only where CSV needs it.
void csv_row(const std::vector<std::string>& cells);

// The rows of one run's sweeps, numbered 1, 2, ... in the order of the run;
// the object that owns the run owns the writer. Rows are written only
// while the run has a CSV file open.
class SweepCsv {
 public:
  SweepCsv(std::string program, std::span<const CsvColumn> columns);
  bool on() const;
  // A new sweep of the run.
  void sweep(CsvSweep line);
  // A row of the current sweep: the values (or, without a result, empty
  // cells and the note without its leading blanks) in the columns' order.
  void row(const CsvSeparation& s) const;

 private:
  std::string program_;
  std::span<const CsvColumn> columns_;
  int number_ = 0;
  CsvSweep line_;
};

// A number as a cell: the shortest text that reads back as v.
std::string csv_number(float v);
// A cell quoted as CSV wants it: in double quotes, inner quotes doubled,
// when it holds a comma, a quote or a line end.
std::string csv_cell(std::string_view text);

}  // namespace cli
