// The Vee-dipole coupling program: start-up, dialogue, sweep and listing.
#pragma once

#include <array>
#include <string>

#include "core/scheduler.h"

namespace mcvee {

struct Unit {
  float factor;       // metres per unit
  const char* label;  // 4 characters, as listed
};

// Units codes 1 to 4.
inline constexpr std::array<Unit, 4> UNITS = {{
    {0.0254f, " in."},
    {0.3048f, " ft."},
    {0.01f, " cm "},
    {1.0f, " m. "},
}};

// What the parameter dialogue leaves behind for the rest of the run.
struct Parameters {
  float length_entered = 0;         // resonant length as entered, in the chosen units
  int units = 0;                    // units code 1..4
  float factor = 0;                 // metres per unit
  float L = 0;                      // resonant length, m
  float a = 0;                      // wire radius, m
  float tilt = 0;                   // radians
  float f = 0;                      // GHz
  float lambda = 0;                 // m
  int NS = 0;                       // points per arm, self impedances
  int NM = 0;                       // points per arm, mutual impedance
  int ground = 0;                   // 1 over a ground plane
  std::array<float, 3> uA{}, uB{};  // arm directions
  std::array<float, 3> C1{}, C2{};  // centres of dipoles 1 and 2, m
};

// Start-up and parameter dialogue: opens "mcvee.cur" and "mcvee.out", asks
// every question in order and writes the listing header.
Parameters start_up();

// The main routine of the program; the sweeps run on all the CPUs the
// process may use.
void MCVEE();

// The same, the sweeps on the given threads. The console and the files are
// the same for every count.
void run(core::Scheduler& threads);

// The program under the command line of the suite (cli/frame.h): its exit
// status.
int run_command_line(int argc, char** argv);

}  // namespace mcvee
