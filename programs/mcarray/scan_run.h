// The scan of one run of mcarray (private to mcarray): computed before any
// file is opened, then its CSV file and its pages.
#pragma once

#include <string>
#include <vector>

#include "api/array.h"
#include "api/scan.h"
#include "mcarray/job.h"

namespace mcarray {

struct ScanOutput {
  mc::ScanResult r;
  int swept = 0;      // the directions of the sweep: every theta at every phi
  int aperture = -1;  // the direction of the aperture picture
};

// The scan of the job: the sweep, and the aperture's direction after it
// where the sweep does not hold it. `matrix` is the array's matrix at the
// scanned frequency, or empty when the run has not formed it. False after
// a problem, which goes into `problems` like those of the file.
bool compute_scan(const Job& job, const mc::Array& a, const std::vector<mc::complex>& matrix,
                  int threads, ScanOutput& out, std::vector<std::string>& problems);

// The scan's files, each with its line on the console.
void write_scan_files(const Job& job, const mc::Array& a, const ScanOutput& s);

// The header of the scan CSV file.
std::vector<std::string> scan_csv_columns(bool impedance);

}  // namespace mcarray
