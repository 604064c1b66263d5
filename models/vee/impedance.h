// Impedances of Vee dipoles by the induced-EMF method, and the two-port
// reduction to coupling and input impedance.
#pragma once

#include <array>

#include "core/scheduler.h"
#include "vee/current.h"

namespace mcvee {

// 2 x 2 impedance matrix stored by columns: Z11, Z21, Z12, Z22.
using Z2x2 = std::array<cplx, 4>;

// Mutual impedance between the table T (dipole of length L2) and a test
// dipole of centre C, length L1 (lengths and centre in metres) and arm
// directions uA, uB, by the midpoint
// rule with N points per arm. The field at the test points comes from the
// field kernel a block of points at a time; with `threads` the blocks are
// shared among the scheduler's threads (not from inside one of its jobs).
// Each point's term is the same whoever computes it and the terms are added
// in the order of the points, so Z is the same on any number of threads.
void VDIMUC(const CurrentTable& T, const RVec& C, float L1, float L2, const RVec& uA,
            const RVec& uB, int N, cplx& Z, core::Scheduler* threads = nullptr);

// The same integral one test point at a time through NFPATR_E (GREJC and
// CMTMUL for every element): the plain path, kept as the reference.
void VDIMUC_PLAIN(const CurrentTable& T, const RVec& C, float L1, float L2, const RVec& uA,
                  const RVec& uB, int N, cplx& Z);

// Self impedance of the dipole of centre C, length L, wire radius a (all in
// metres) and arm directions uA, uB whose own table (N points per arm) is T: the reaction
// along the dipole moved by the radius across the plane of the Vee; over
// ground (flag 1) less the mutual impedance with its mirror image.
void self_impedance(const CurrentTable& T, const RVec& C, float L, float a, const RVec& uA,
                    const RVec& uB, int N, int ground, cplx& Z, core::Scheduler* threads = nullptr);

// Coupling (dB) from port 1, driven through ZL1, into the termination ZL2 of
// port 2, and the input impedance of port 1.
void ZRES(const Z2x2& Z, cplx ZL1, cplx ZL2, float& coupling, cplx& Zin);

}  // namespace mcvee
