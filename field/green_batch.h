// The dyadic Green's function applied to many source elements seen from one
// field point, the inner loop of every patch model.
#pragma once

#include "field/vector.h"

namespace field {

// W[i] = GREJC(P, R[i], k) V[i] for i = 0 .. n-1, each W[i] equal to the bit
// to GREJC followed by CMTMUL for that pair. The sines and cosines are taken
// in a scalar pass of their own; the rest runs over the sources lane by lane
// with the scalar order of operations, so vector instructions give each lane
// the scalar result. Any n >= 0; the sources are taken a fixed number at a
// time in the call's own frame, so nothing is allocated and concurrent calls
// share nothing. W must not overlap V.
void GREJC_BATCH(const RVec& P, const RVec* R, const CVec* V, int n, float k, CVec* W);

// The same products split by component and part: component c of W_i is
// re[c][i] + j im[c][i]. Each array takes n values.
struct GreenProducts {
  float* re[3];
  float* im[3];
};
void GREJC_BATCH(const RVec& P, const RVec* R, const CVec* V, int n, float k,
                 const GreenProducts& W);

// The instruction sets GREJC_BATCH is compiled for: the target's baseline,
// and AVX2, which it takes when the CPU has it.
enum class GreenIsa { BASE, AVX2 };
bool green_isa_available(GreenIsa isa);
// The one GREJC_BATCH uses.
GreenIsa green_isa();
// GREJC_BATCH on a chosen instruction set, which must be available.
void GREJC_BATCH_ISA(GreenIsa isa, const RVec& P, const RVec* R, const CVec* V, int n, float k,
                     CVec* W);
void GREJC_BATCH_ISA(GreenIsa isa, const RVec& P, const RVec* R, const CVec* V, int n, float k,
                     const GreenProducts& W);

}  // namespace field
