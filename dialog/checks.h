// The answer checks that the programs' dialogues share, each rule in one
// wording: "" for a usable answer, otherwise what is wrong with it, for the
// invalid-answer rule of the io layer (" Invalid <what>: <problem>").
#pragma once

#include <string>

namespace dialog {

// A sweep holds at most this many separations.
inline constexpr int MAX_SEPARATIONS = 1001;

// A units code of the programs' tables: 1 to 4.
std::string units_code(int code);
// A size, a frequency: greater than 0.
std::string positive(float v);
// A count of points: at least `least`, and at most `most` when most > 0
// (`why` then says what holds the points).
std::string point_count(int n, int least, int most = 0, const std::string& why = "");
// The sweep start, stop, step (step not 0): its count
// trunc((stop - start) / step + 1.3), toward zero, goes to N (0 or less is
// an empty sweep) when it fits the sweep arrays.
std::string separation_count(float start, float stop, float step, int& N);

}  // namespace dialog
