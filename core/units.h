// Named conversions between the length units the suite computes in. Each is
// the single-precision multiplication the listings have always been
// computed with, so naming it changes no bit.
#pragma once

namespace core {

// Centimetres to metres: the patch models take their sizes and separations
// in centimetres and form their currents and fields in metres.
constexpr float cm_to_m(float cm) { return 0.01f * cm; }

}  // namespace core
