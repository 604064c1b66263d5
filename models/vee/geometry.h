// Where two Vee dipoles of the same shape stand against each other and
// against the ground plane.
#pragma once

#include "field/vector.h"

namespace mcvee {

using field::RVec;

// Shortest distance (m) between the wire axes of two dipoles of length L (m)
// with the arm directions uA, uB, centred at C1 and C2.
double axis_distance(const RVec& C1, const RVec& C2, float L, const RVec& uA, const RVec& uB);

// True when the wires of radius a of those dipoles touch or overlap: their
// axes come within one wire diameter.
bool dipoles_touch(const RVec& C1, const RVec& C2, float L, float a, const RVec& uA,
                   const RVec& uB);

// Height (m) of the lowest point of the axis of the dipole centred at C.
float lowest_point(const RVec& C, float L, const RVec& uA, const RVec& uB);

}  // namespace mcvee
