// The dipole current table: a dipole's point current elements, the shared
// blocks they are loaded into, and their near field at a point.
#pragma once

#include <array>
#include <vector>

#include "field/vector.h"

namespace mcvee {

using field::cplx;
using field::CVec;
using field::RVec;

// Capacity of a current table, in elements: the blocks the program loads
// and every table the API builds. It bounds the points per arm: 2 N
// elements for a dipole, 4 N with its image.
inline constexpr int TABLE_CAPACITY = 50000;
// Source types: electric moments only, both, magnetic only (2 or more).
inline constexpr int SOURCE_ELECTRIC = 1;

// Element count, source type, wavenumber (rad/m) and element positions (m).
struct CurrenP {
  int N = 0;
  int ITYPE = 0;
  float AK = 0.0f;
  std::array<RVec, TABLE_CAPACITY> P{};
};
// Electric moments (A m).
struct CurrenJ {
  std::array<CVec, TABLE_CAPACITY> J{};
};
// Magnetic moments (V m).
struct CurrenM {
  std::array<CVec, TABLE_CAPACITY> M{};
};

// The current table a field evaluation reads: the element count, source
// type and wavenumber, and the positions and moments of its N elements. It
// views storage it does not own: the program's blocks CURRENP, CURRENJ,
// CURRENM, or a table built in memory.
struct CurrentTable {
  int N = 0;
  int ITYPE = 0;
  float AK = 0.0f;
  const RVec* P = nullptr;
  const CVec* J = nullptr;
  const CVec* M = nullptr;
};

// A view of the three blocks.
CurrentTable table_of(const CurrenP& p, const CurrenJ& j, const CurrenM& m);

// Visibility of a source element from a field point: non-zero hides it.
using Visibility = float (*)(const void* context, const RVec& source, const RVec& point);

// Nothing is blocked.
float BLOCKN(const void* context, const RVec& source, const RVec& point);

// One current element of a dipole's table: its position (m) and its
// electric moment (A m, real).
struct DipoleElement {
  RVec P;
  RVec J;
};

// Wavenumber (rad/m) of the tables at frequency f (GHz).
float table_wavenumber(float f);

// The 2N elements of the dipole of centre C and length L (m), arm directions uA,
// uB, N points per arm and amplitude A at frequency f (GHz), in table order
// (arm A from the feed outward, then arm B), into out[0 .. 2N - 1]; with
// image != 0 those of its mirror image in z = 0.
void dipole_elements(float f, const RVec& C, float L, const RVec& uA, const RVec& uB, int N,
                     float A, int image, DipoleElement* out);

// A table of its own, in memory: the elements of one dipole as the current
// file holds them after VDICUR (and, with its image, after the second
// VDICUR) and CURCOM load it, to the bit.
struct DipoleTable {
  float AK = 0.0f;
  std::vector<RVec> P;
  std::vector<CVec> J, M;
  CurrentTable view() const;
};
DipoleTable dipole_table(float f, const RVec& C, float L, const RVec& uA, const RVec& uB, int N,
                         float A, bool with_image);

// E (V/m) and H (A/m) at R (m) of every element of table T not hidden by
// `test`, each element moved by the offset O (m).
void NFPATR(const CurrentTable& T, const RVec& O, Visibility test, const void* context,
            const RVec& R, CVec& E, CVec& H);

// The electric field that NFPATR gives at R (m) with a zero offset and BLOCKN,
// to the bit, without forming H when the table holds electric moments only.
void NFPATR_E(const CurrentTable& T, const RVec& R, CVec& E);

// The electric field of table T at the m points R[0 .. m-1] (m) through the
// field kernel: each point's sum over the elements in table order, the same
// bits on every instruction set, within the kernel's tolerance of NFPATR_E.
// A table with magnetic moments takes NFPATR_E.
void table_electric_field(const CurrentTable& T, const RVec* R, int m, CVec* E);

}  // namespace mcvee
