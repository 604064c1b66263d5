// Touchstone version 1.1 network-parameter files (.sNp) for the circuit and
// system tools that array designers use.
//
// One file holds one kind of parameter (S, Z or Y) of N ports at one or more
// frequencies, referred to one real resistance R for all ports:
// - comment lines, "!" and the text;
// - the option line "# GHz S RI R 50" (or Z, Y): frequencies in GHz,
//   each complex value as its real and imaginary part;
// - per frequency, in increasing order, the frequency and the N x N values:
//   1 port: one line; 2 ports: one line in the order N11 N21 N12 N22;
//   3 ports and more: the matrix row by row, each row starting on a new line
//   (the first after the frequency), at most 4 pairs to a line.
// Z and Y are written normalised to R, as version 1.1 has them: Z / R and
// Y R. Every line ends with CR LF, the line end the Touchstone texts name. Only
// printable ASCII is written; other characters of a comment become '?'.
#pragma once

#include <complex>
#include <ostream>
#include <string>
#include <vector>

namespace array {

struct Touchstone {
  char parameter = 'S';      // 'S', 'Z' (ohm) or 'Y' (S)
  double resistance = 50.0;  // R of the option line, ohm
  std::vector<std::string> comments;
  int ports = 0;
  std::vector<double> frequencies_ghz;  // strictly increasing
  // Per frequency the ports x ports values, row-major (entry m * ports + n
  // is N(m+1)(n+1)), in ohm or S for Z or Y.
  std::vector<std::vector<std::complex<double>>> data;
};

// The file's name ends in this for `ports` ports: ".s4p".
std::string touchstone_extension(int ports);

// Writes the file's text; std::invalid_argument for data that do not fit
// the description above (sizes, the order of frequencies, a parameter other
// than S, Z, Y, a resistance that is not positive) before anything is
// written.
void write_touchstone(std::ostream& out, const Touchstone& t);

}  // namespace array
