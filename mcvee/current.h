// The dipole current table: point current elements written to the current
// file, loaded into the shared blocks, and their near field at a point.
#pragma once

#include <array>

#include "field/green_batch.h"
#include "field/vector.h"

namespace mcvee {

using field::cplx;
using field::CVec;
using field::RVec;

// Capacity of the loaded table, in elements.
inline constexpr int MAXCUR = 50000;
// The current file: records of 19 four-byte words.
inline constexpr int CURRENT_RECORD_WORDS = 19;
inline constexpr int CURRENT_RECORD_BYTES = 4 * CURRENT_RECORD_WORDS;
// Source types: electric moments only, both, magnetic only (2 or more).
inline constexpr int SOURCE_ELECTRIC = 1;

// Element count, source type, wavenumber (rad/m) and element positions (m).
struct CurrenP {
  int N = 0;
  int ITYPE = 0;
  float AK = 0.0f;
  std::array<RVec, MAXCUR> P{};
};
// Electric moments (A m).
struct CurrenJ {
  std::array<CVec, MAXCUR> J{};
};
// Magnetic moments (V m).
struct CurrenM {
  std::array<CVec, MAXCUR> M{};
};

extern CurrenP CURRENP;
extern CurrenJ CURRENJ;
extern CurrenM CURRENM;

// Visibility of a source element from a field point: non-zero hides it.
using Visibility = float (*)(const void* context, const RVec& source, const RVec& point);

// Nothing is blocked.
float BLOCKN(const void* context, const RVec& source, const RVec& point);

// Writes the table of one dipole (centre C, length L, arm directions uA, uB,
// N points per arm, amplitude A) at frequency f (GHz) to the current file on
// `stream`; with image != 0 appends its mirror image in z = 0 instead, after
// a call with image = 0 for the same dipole and N.
void VDICUR(float f, const RVec& C, float L, const RVec& uA, const RVec& uB, int N, float A,
            int image, int stream);

// Loads the whole table from the current file into CURRENP, CURRENJ, CURRENM.
void CURCOM(int stream);

// E (V/m) and H (A/m) at R of every loaded element not hidden by `test`,
// each element moved by the offset O.
void NFPATR(const RVec& O, Visibility test, const void* context, const RVec& R, CVec& E, CVec& H);

// The electric field that NFPATR gives at R with a zero offset and BLOCKN,
// to the bit, without forming H when the table holds electric moments only.
void NFPATR_E(const RVec& R, CVec& E);

// Field points taken together by NFPATR_E_POINTS.
inline constexpr int FIELD_LANES = 8;

// E at the m points R[0 .. m-1], each the value NFPATR_E gives at that point
// to the bit. The points are taken FIELD_LANES at a time, so that the
// arithmetic of one element runs for all of them at once; each point's sum
// over the elements keeps the table order.
void NFPATR_E_POINTS(const RVec* R, int m, CVec* E);

// The instruction sets NFPATR_E_POINTS is compiled for are those of the
// field kernel's batch products: the target's baseline, and AVX2, which it
// takes when the CPU has it. Each gives the same values to the bit.
using FieldIsa = field::GreenIsa;
inline bool field_isa_available(FieldIsa isa) { return field::green_isa_available(isa); }
// The one NFPATR_E_POINTS uses.
inline FieldIsa field_isa() { return field::green_isa(); }
// NFPATR_E_POINTS on a chosen instruction set, which must be available.
void NFPATR_E_POINTS_ISA(FieldIsa isa, const RVec* R, int m, CVec* E);

}  // namespace mcvee
