// The separations of one radial line: where dipole 1 stands for each of
// them, and its mutual impedance with the loaded table of dipole 2.
#pragma once

#include "core/scheduler.h"
#include "vee/current.h"

namespace mcvee {

// What one radial line needs to place dipole 1 and integrate along it.
struct RadialLine {
  float phi = 0.0f;    // angle of the line, degrees from the x axis
  float start = 0.0f;  // separations as entered
  float step = 0.0f;
  int mode = 1;         // 1 in the chosen units, 2 in wavelengths
  float factor = 1.0f;  // metres per unit
  float lambda = 1.0f;  // m
  float height = 0.0f;  // z of the centre of dipole 1, m; the sweep keeps it
  float L = 0.0f;       // resonant length of both dipoles, m
  RVec uA{}, uB{};      // arm directions
  int NM = 0;           // points per arm of the mutual integral
  float a = 0.0f;       // wire radius, m
  RVec C2{};            // centre of dipole 2, m
  int ground = 0;       // 1 over a ground plane: dipole 2's table holds its image
};

// Separation i (from 1) as entered.
float separation(const RadialLine& line, int i);

// The centre distance in metres of the separation R as entered.
float distance_m(const RadialLine& line, float R);

// Centre of dipole 1 at the centre distance d (m) along the line.
RVec centre_at(const RadialLine& line, float d);

// Centre of dipole 1 at the separation R as entered.
RVec dipole1_centre(const RadialLine& line, float R);

// True when dipole 1 at the centre distance d (m), or at separation i (from
// 1), touches or overlaps dipole 2.
bool distance_touches(const RadialLine& line, float d);
bool separation_touches(const RadialLine& line, int i);

// Z21 at the centre distance d (m), or at separation i (from 1), against
// the table T of dipole 2; reads the table only, so separations may be
// computed side by side. Where the wires of dipole 1 and of dipole 2 (or
// its image) come within NEAR_SEGMENTS segments of each other
// (vee/close_in.h), where the table's samples miss the near field, it is
// the converged integral of the two continuous currents instead; NaN for
// dipoles longer than MAX_CLOSE_IN_WAVELENGTHS (see distance_out_of_reach).
cplx distance_impedance(const RadialLine& line, const CurrentTable& T, float d);
cplx separation_impedance(const RadialLine& line, const CurrentTable& T, int i);

// The same Z21 with dipole 1 centred at C1, anywhere: the call the
// distances above make, and the one an array makes at an offset.
cplx centre_impedance(const RadialLine& line, const CurrentTable& T, const RVec& C1);

// True when the wires at the centre distance d come within NEAR_SEGMENTS
// segments while the dipoles are longer than MAX_CLOSE_IN_WAVELENGTHS: the
// samples miss the near field there, and the converged integral would take
// too long, so the separation has no result.
bool distance_out_of_reach(const RadialLine& line, float d);

// True when the wires at separation i come within NEAR_SEGMENTS segments
// while the dipoles are longer than MAX_CLOSE_IN_WAVELENGTHS: the samples
// miss the near field there, and the converged integral would take too
// long, so the separation has no result.
bool separation_out_of_reach(const RadialLine& line, int i);

// Z21 of the separations first, first + 1, ..., first + count - 1 into
// Z21[0 .. count - 1], on the scheduler's threads; each separation is
// computed whole by one thread, so the values do not depend on the count.
// The table must not change during the call.
void compute_separations(const RadialLine& line, const CurrentTable& T, int first, int count,
                         cplx* Z21, core::Scheduler& threads);

}  // namespace mcvee
