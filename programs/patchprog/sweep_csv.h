// The rows of the patch programs' sweeps in the CSV file of the run, when
// the command line asks for one.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "patchprog/driver.h"

namespace patchprog {

// The header: program, sweep number, angle (degrees), polarization, points
// in the integrals, separation as entered, its unit (in, cm, mm, m or
// wavelengths), the centre distance in metres, coupling (dB), Re and Im of
// Y21/Y11, and the note of a row without result.
const std::vector<std::string>& csv_columns();

// A new radial line of the run; `unit_label` is the listing's label of the
// units of the dialogue.
void csv_sweep(const SweepSetup& s, std::string_view unit_label);

// Separation R of the line: the coupling and Y21/Y11 (re, im), or no
// values and the note of the listing row.
void csv_row(const SweepSetup& s, float R, std::span<const float> values, std::string_view note);

}  // namespace patchprog
