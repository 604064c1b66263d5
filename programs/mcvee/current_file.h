// The current file "mcvee.cur": the tables of the dipoles written as 76-byte
// records and loaded back into the shared current blocks, and the self
// impedance, which goes through it.
#pragma once

#include "core/scheduler.h"
#include "vee/current.h"

namespace mcvee {

// The current file: records of 19 four-byte words.
inline constexpr int CURRENT_RECORD_WORDS = 19;
inline constexpr int CURRENT_RECORD_BYTES = 4 * CURRENT_RECORD_WORDS;

// The program's current table, loaded from the current file by CURCOM.
extern CurrenP CURRENP;
extern CurrenJ CURRENJ;
extern CurrenM CURRENM;

// The table as loaded.
CurrentTable loaded_table();

// Writes the table of one dipole (centre C, length L, arm directions uA, uB,
// N points per arm, amplitude A) at frequency f (GHz) to the current file on
// `stream`; with image != 0 appends its mirror image in z = 0 instead, after
// a call with image = 0 for the same dipole and N.
void VDICUR(float f, const RVec& C, float L, const RVec& uA, const RVec& uB, int N, float A,
            int image, int stream);

// Loads the whole table from the current file into CURRENP, CURRENJ, CURRENM.
void CURCOM(int stream);

// Self impedance of the dipole of centre C, length L and wire radius a at
// frequency f (GHz), with N points per arm; over ground (flag 1) less the
// mutual impedance with its mirror image. Leaves the dipole's own table in
// the current file on `stream` and loaded. With `threads` the integrals run
// on the scheduler's threads, with the same result.
void VDICMG(float f, const RVec& C, float L, float a, const RVec& uA, const RVec& uB, int N,
            int ground, int stream, cplx& Z, core::Scheduler* threads = nullptr);

}  // namespace mcvee
