/*
 * Writes each computed separation as a CSV row when the run asks for one; otherwise both functions
 * return at once. csv_sweep must come before the rows of its line, as it stores the sweep number
 * and unit that csv_row repeats.
 */
#include "patchprog/sweep_csv.h"

#include "cli/csv.h"
#include "cli/options.h"
#include "core/units.h"

namespace patchprog {

namespace {
// Coupling, then Re and Im of Y21/Y11: the columns between separation_m and note.
constexpr std::size_t VALUES = 3;
// Both hold for one radial line, until csv_sweep replaces them.
int sweep = 0;
std::string unit;
}  // namespace

const std::vector<std::string>& csv_columns() {
  static const std::vector<std::string> columns = {
      "program",         "sweep",        "angle_deg",   "polarization", "points",     "separation",
      "separation_unit", "separation_m", "coupling_db", "re_y21_y11",   "im_y21_y11", "note"};
  return columns;
}

void csv_sweep(const SweepSetup& s, std::string_view unit_label) {
  if (!cli::csv_on()) return;
  sweep = cli::csv_next_sweep();
  // A mode other than 1 or 2 takes the separations as centimetres.
  unit = s.mode == 2 ? "wavelengths" : s.mode == 1 ? cli::unit_name(unit_label) : "cm";
}

void csv_row(const SweepSetup& s, float R, std::span<const float> values, std::string_view note) {
  if (!cli::csv_on()) return;
  cli::csv_sweep_row({cli::options().program, std::to_string(sweep), cli::csv_number(s.phi),
                      cli::csv_number(s.p), std::to_string(s.Nint), cli::csv_number(R), unit,
                      cli::csv_number(core::cm_to_m(distance_cm(s, R)))},
                     values, VALUES, note);
}

}  // namespace patchprog
