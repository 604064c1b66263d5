// The [scan] table of mcarray's TOML file, and the scan's outputs against
// it (private to mcarray).
#pragma once

#include <toml++/toml.h>

#include <string>

#include "mcarray/job.h"
#include "mcarray/table.h"

namespace mcarray {

// Reads [scan], when the file has one, into job.scan: the directions, the
// taper or a file of weights (named from `toml_dir`, read once the count
// of elements is known), the drive, the reference, the frequency, the
// quantity of the scan page and the direction of the aperture picture.
void read_scan(Ctx& c, const toml::table& root, Job& job, const std::string& toml_dir,
               bool layout_known);

// The scan's keys of [output] (scan_csv, scan_plot, aperture_plot) into
// `job`, each checked against [scan]: an output needs the table, the table
// an output, and each page what it draws.
void read_scan_outputs(Ctx& c, Table& output, Job& job);

}  // namespace mcarray
