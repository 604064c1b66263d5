// One run of mcarray: the job's matrices, their S-parameters and the files.
#pragma once

#include <string>
#include <vector>

#include "api/array.h"
#include "mcarray/job.h"

namespace mcarray {

// Computes everything the outputs need; a problem found on the way (two
// elements that touch, a self term that cannot be used) goes into
// `problems` like those of the file, and then nothing is written. Returns
// the exit status: 0, or 2 after a problem or a failure to write.
int run(const Job& job, int threads, std::vector<std::string>& problems);

// The layout picture: the elements at their positions, numbered, on axes in
// metres, into the HP-GL page `name` and its SVG page beside it.
void draw_layout(const std::string& name, const mc::Array& a);

// The scan page: abs Gamma, its dB or the active VSWR (the job's
// quantity) against theta for the centre, an edge and a corner element, in
// the E and H planes the scan has, into the HP-GL page `name` and its SVG
// page beside it.
void draw_scan(const std::string& name, const Job& job, const mc::Array& a,
               const mc::ScanResult& r);

// The aperture picture: each element at its position marked by the class
// of its abs Gamma (one value for each element), with a legend, and the
// title and the array in words above the frame.
void draw_aperture(const std::string& name, const mc::Array& a,
                   const std::vector<double>& abs_gamma, const std::string& title,
                   const std::string& array);

// The array of a scan page in words: its elements and frequency, and a
// grid's spacings in wavelengths.
std::string array_words(const Job& job, const mc::Array& a, double f_ghz);

// How the scan drove the array, in words: "imposed currents", "imposed
// voltages" or "generators".
std::string drive_text(const mc::ScanResult& r);

// The header of the matrix CSV file.
std::vector<std::string> matrix_csv_columns(bool impedance);

}  // namespace mcarray
