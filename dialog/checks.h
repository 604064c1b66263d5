// The answer checks of the programs' dialogues, each rule in one wording:
// "" for a usable answer, otherwise what is wrong with it, for the
// invalid-answer rule of the io layer (" Invalid <what>: <problem>"). The
// checks the API shares with the dialogues are core/checks.h.
#pragma once

#include <string>

namespace dialog {

// A sweep holds at most this many separations.
inline constexpr int MAX_SEPARATIONS = 1001;

// A units code of the programs' tables: 1 to 4.
std::string units_code(int code);
// The sweep start, stop, step (step not 0): its count
// trunc((stop - start) / step + 1.3), toward zero, goes to N (0 or less is
// an empty sweep) when it fits the sweep arrays.
std::string separation_count(float start, float stop, float step, int& N);

}  // namespace dialog
