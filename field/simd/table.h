// What the dispatcher hands to the kernel compiled for one instruction set:
// plain arrays only, so that nothing compiled for a wider set is shared
// with the code that runs everywhere.
#pragma once

namespace field::simd {

// Sources component by component: positions and moments (real and
// imaginary parts of x, y, z). For a sum, n is a whole number of
// SUM_LANES.
struct SourceLanes {
  int n;
  const float* x;
  const float* y;
  const float* z;
  const float* vr[3];
  const float* vi[3];
};

// Sources one after the other: 3 floats of position and 6 of moment
// (x re, x im, y re, y im, z re, z im) each.
struct SourceList {
  int n;
  const float* pos;
  const float* mom;
};

// Field points component by component.
struct Points {
  int m;
  const float* x;
  const float* y;
  const float* z;
};

// One instruction set's kernel. Products are written as the moments are
// laid out: x re, x im, y re, y im, z re, z im.
struct Kernel {
  // The sum over the sources at the field point P: lane l of component c
  // into partial[c * SUM_LANES + l], lane l taking the sources l, l + 16,
  // l + 32, ... in that order.
  // [1]: every moment real, the imaginary parts not read.
  void (*sum[2])(const float* P, const SourceLanes& s, float k, float* partial);
  // The sum over the sources, in their order, at every point j into
  // out[6 j .. 6 j + 5].
  void (*fields[2])(const Points& p, const SourceList& s, float k, float* out);
  // The product of point j with source j alone, j < p.m = s.n.
  void (*pairs)(const Points& p, const SourceLanes& s, float k, float* out);
  // Sine and cosine of n arguments.
  void (*sincos)(const float* x, int n, float* s, float* c);
};

extern const Kernel SCALAR_KERNEL;
#if defined(__x86_64__)
extern const Kernel SSE2_KERNEL;
extern const Kernel AVX2_KERNEL;
extern const Kernel AVX512_KERNEL;
#endif

// Sine and cosine beyond SINCOS_FAST_LIMIT and of non-finite arguments.
void sin_cos_wide(float x, float& s, float& c);

}  // namespace field::simd
