// The pair sweeps of the explorer page, for the four elements. The page
// takes the answers of the programs' dialogues (a units code, sizes and
// separations in those units or in wavelengths) and gets the programs'
// rows: the same single-precision conversions, the same checks in the same
// words, the same CSV rows. The separations are computed a few at a time,
// so that the page can draw a long sweep as it grows and cancel it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/coupling.h"

namespace web {

// What is wrong with the answers, by field of the page, each in the words
// of the programs' invalid-answer rule: "Invalid <what>: <problem>".
using Problems = std::map<std::string, std::string>;

// The answers of mcvee's start-up, in its units code (1 in., 2 ft., 3 cm,
// 4 m).
struct VeeInput {
  float length = 0.0f;
  int units = 4;
  float diameter = 0.0f;
  float tilt = 0.0f;  // degrees
  float frequency = 0.0f;
  int self_points = 0;
  int mutual_points = 0;
  bool ground = false;
  float height1 = 0.0f;
  float height2 = 0.0f;
};

// The elements: mcvee's dipoles and the patches of mcrect, mcsqr and
// mccirc.
enum class Element { VEE, RECT, SQUARE, DISC };

// The answers of a patch program's start-up, in its units code (1 in.,
// 2 cm, 3 mm, 4 m): the length and the width of a rectangle, the length of
// a square, the radius of a disc.
struct PatchInput {
  int units = 2;
  float size[2] = {0.0f, 0.0f};
  float frequency = 0.0f;
};

// The answers of one radial line, as the programs ask them; `sweep` numbers
// the line in the CSV file.
struct Line {
  float angle = 0.0f;         // degrees from the x axis
  float polarization = 0.0f;  // patches: 0 linear, -1 RHC, +1 LHC
  int points = 0;             // patches: points in the integrals
  float start = 0.0f, stop = 0.0f, step = 0.0f;
  int mode = 2;  // separations 1 in the units, 2 in wavelengths
  int sweep = 1;
};

// One separation of a line.
struct Row {
  float separation = 0.0f;  // as entered
  float distance_m = 0.0f;  // centre distance, as the CSV has it
  float coupling = 0.0f;    // dB
  mc::complex mutual;       // Z21 (ohm) of the dipoles, Y21 (S) of the patches
  mc::complex normalized;   // Z21 / R11 or Y21 / Y11
  mc::complex input;        // dipoles: the input impedance of dipole 1 (ohm)
  mc::Note note = mc::Note::NONE;
};

// An element set up once (the self terms computed), swept along any number
// of lines.
class Pair {
 public:
  virtual ~Pair() = default;
  // The program's name, as the CSV rows have it.
  virtual const char* program() const = 0;
  // None when the set-up gave usable self terms, otherwise why no
  // coupling can be computed, at the field that can mend it.
  virtual Problems setup_problems() const = 0;
  // The self impedances Z11, Z22 of the dipoles; G and 0 of the patches.
  virtual mc::complex self1() const = 0;
  virtual mc::complex self2() const = 0;
  // Separations first .. first + n - 1 (from 0) of a line without problems.
  virtual std::vector<Row> rows(const Line& line, int first, int n) const = 0;
  // The header line of the program's CSV file, and the lines of these
  // rows of the line, each with its line end.
  virtual std::string csv_header() const = 0;
  virtual std::string csv_rows(const Line& line, const std::vector<Row>& rows) const = 0;
};

// The number of separations of a line (0 when its separations have a
// problem).
int separation_count(const Line& line);

Problems vee_problems(const VeeInput& in);
Problems patch_problems(Element patch, const PatchInput& in);
Problems line_problems(Element e, const Line& line);
// The set-up of answers without problems.
std::unique_ptr<Pair> vee_pair(const VeeInput& in);
std::unique_ptr<Pair> patch_pair(Element patch, const PatchInput& in);

// A number as the CSV files write it: the shortest text that reads back as
// the same single-precision value.
std::string csv_number(float v);

}  // namespace web
