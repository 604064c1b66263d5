/*
 * Builds the CSV rows of the sweeps, doing nothing while CSV output is off. csv_sweep takes the
 * next sweep number and fixes the unit name; csv_row repeats both from file-level state, so it
 * must follow the csv_sweep of its line.
 */
#include "mcvee/sweep_csv.h"

#include "cli/csv.h"
#include "cli/options.h"
#include "mcvee/program.h"

namespace mcvee {

namespace {
// The columns from coupling_db to im_zin_ohm; seven leading fields and the note bring a row to 13.
constexpr std::size_t VALUES = 5;
int sweep = 0;
std::string unit;
}  // namespace

const std::vector<std::string>& csv_columns() {
  static const std::vector<std::string> columns = {
      "program",         "sweep",        "angle_deg",   "points",     "separation",
      "separation_unit", "separation_m", "coupling_db", "re_z21_r11", "im_z21_r11",
      "re_zin_ohm",      "im_zin_ohm",   "note"};
  return columns;
}

void csv_sweep(const RadialLine& line, int units) {
  if (!cli::csv_on()) return;
  sweep = cli::csv_next_sweep();
  unit = line.mode == 2 ? "wavelengths"
                        : cli::unit_name(UNITS[static_cast<std::size_t>(units - 1)].label);
}

void csv_row(const RadialLine& line, float R, std::span<const float> values,
             std::string_view note) {
  if (!cli::csv_on()) return;
  cli::csv_sweep_row(
      {"mcvee", std::to_string(sweep), cli::csv_number(line.phi), std::to_string(line.NM),
       cli::csv_number(R), unit, cli::csv_number(distance_m(line, R))},
      values, VALUES, note);
}

}  // namespace mcvee
