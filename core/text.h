// The free-form text of a single-precision value, as the dialogues echo it
// and as their messages quote it: the shortest digits that read back as the
// same value, with an upper-case exponent and a ".0" on a whole number.
#pragma once

#include <string>

namespace core {

std::string free_real(float v);

}  // namespace core
