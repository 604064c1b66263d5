// How the API takes the values it is given: as single-precision values of
// the models, and refused in the dialogues' words.
#pragma once

#include <string>

namespace mc::values {

// The nearest single-precision value; beyond the largest float, an
// infinity of the same sign (a conversion out of range is undefined).
float to_float(double v);

// A problem with the value named `what` ends the call
// (std::invalid_argument), as the dialogue's report of an invalid answer
// names it; "" is no problem.
void refuse(const std::string& what, const std::string& problem);

// A thread count: 0 for every CPU, otherwise as many as the programs'
// --threads takes.
void check_threads(int threads);

}  // namespace mc::values
