// The checks of a value that the models' callers share, each rule in one
// wording: "" for a usable value, otherwise what is wrong with it. The
// dialogues report it as an invalid answer, the API as an invalid argument.
#pragma once

#include <string>

namespace core {

// A size, a frequency: greater than 0.
std::string positive(float v);
// A count of points: at least `least`, and at most `most` when most > 0
// (`why` then says what holds the points).
std::string point_count(int n, int least, int most = 0, const std::string& why = "");
// " (got <value>)", the end of every such wording.
std::string got(const std::string& value);

}  // namespace core
