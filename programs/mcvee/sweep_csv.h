// The rows of mcvee's sweeps in the CSV file of the run, when the command
// line asks for one.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vee/sweep.h"

namespace mcvee {

// The header: program, sweep number, angle (degrees), mutual points per
// arm, separation as entered, its unit (in, ft, cm, m or wavelengths), the
// centre distance in metres, coupling (dB), Re and Im of Z21/R11, Re and
// Im of the input impedance (ohms), and the note of a row without result.
const std::vector<std::string>& csv_columns();

// A new radial line of the run, with the units code of the dialogue.
void csv_sweep(const RadialLine& line, int units);

// Separation R of the line: the coupling, Z21/R11 (re, im) and Zin (re,
// im), or no values and the note of the listing row.
void csv_row(const RadialLine& line, float R, std::span<const float> values, std::string_view note);

}  // namespace mcvee
