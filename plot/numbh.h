// Numeric text of an axis tick label.
#pragma once

#include <array>

namespace plot {

// Up to 14 characters, always an even number: the label is handed on in
// two-character elements, as the tick-label record is written from them.
using NumbhText = std::array<char, 14>;

// V as a sign, NI integer columns (0 to 6) and at most ND decimals (0 to 5)
// with trailing zeros dropped; NW two-character elements in TXT.
void NUMBH(float V, NumbhText& TXT, int NI, int ND, int& NW);

}  // namespace plot
