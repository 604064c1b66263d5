// GREJC times a moment vector for many sources at once. Every value is
// formed with the operations of GREJC and CMTMUL in their order: u = P - r,
// the sum of squares in x, y, z order, each matrix element as
// g ((u_i u_j / s) (a + b) + 1 - b) on the diagonal and g (u_i u_j / s)(a + b)
// off it, complex products as (ac - bd, ad + bc), and each row of the product
// summed from zero in column order. Vector instructions round each lane as
// the scalar ones do and nothing is contracted into fused multiply-adds, so
// each lane is the scalar result.
#include "field/green_batch.h"

#include <algorithm>
#include <cmath>

#include "core/constants.h"
#include "field/green.h"

namespace field {

namespace {

// Sources taken together in one pass; the last pass is padded to a whole
// number of lanes by repeating its last source.
constexpr int CHUNK = 64;
constexpr int LANES = 8;

struct Chunk {
  alignas(64) float u0[CHUNK], u1[CHUNK], u2[CHUNK], s[CHUNK], d[CHUNK];
  alignas(64) float co[CHUNK], si[CHUNK];
  alignas(64) float vr[3][CHUNK], vi[3][CHUNK];
  alignas(64) float wr[3][CHUNK], wi[3][CHUNK];
};

// The complex product (xr + j xi)(yr + j yi), real and imaginary parts.
#define MC_CMUL_RE(xr, xi, yr, yi) ((xr) * (yr) - (xi) * (yi))
#define MC_CMUL_IM(xr, xi, yr, yi) ((xr) * (yi) + (xi) * (yr))

[[gnu::always_inline]] inline void chunk_products(Chunk& c, int m, float k) {
  const float k2 = k * k;
  const float a_im = (2.0f * k) / k2;
  for (int i = 0; i < m; ++i) {
    const float d = c.d[i], s = c.s[i];
    const float u0 = c.u0[i], u1 = c.u1[i], u2 = c.u2[i];
    // grejc_terms
    const float ar = (2.0f / d) / k2 / d - 1.0f;
    const float ai = a_im / d;
    const float dk = d * k;
    const float br = (1.0f / dk) / dk;
    const float bi = 1.0f / dk;
    const float gr = c.co[i] / core::FOUR_PI / d;
    const float gi = -c.si[i] / core::FOUR_PI / d;
    const float abr = ar + br, abi = ai + bi;
    // The six distinct elements of the symmetric matrix.
    const float q00 = (u0 * u0) / s, q11 = (u1 * u1) / s, q22 = (u2 * u2) / s;
    const float q01 = (u0 * u1) / s, q02 = (u0 * u2) / s, q12 = (u1 * u2) / s;
    const float t00r = (q00 * abr + 1.0f) - br, t00i = q00 * abi - bi;
    const float t11r = (q11 * abr + 1.0f) - br, t11i = q11 * abi - bi;
    const float t22r = (q22 * abr + 1.0f) - br, t22i = q22 * abi - bi;
    const float t01r = q01 * abr, t01i = q01 * abi;
    const float t02r = q02 * abr, t02i = q02 * abi;
    const float t12r = q12 * abr, t12i = q12 * abi;
    const float g00r = MC_CMUL_RE(t00r, t00i, gr, gi), g00i = MC_CMUL_IM(t00r, t00i, gr, gi);
    const float g11r = MC_CMUL_RE(t11r, t11i, gr, gi), g11i = MC_CMUL_IM(t11r, t11i, gr, gi);
    const float g22r = MC_CMUL_RE(t22r, t22i, gr, gi), g22i = MC_CMUL_IM(t22r, t22i, gr, gi);
    const float g01r = MC_CMUL_RE(t01r, t01i, gr, gi), g01i = MC_CMUL_IM(t01r, t01i, gr, gi);
    const float g02r = MC_CMUL_RE(t02r, t02i, gr, gi), g02i = MC_CMUL_IM(t02r, t02i, gr, gi);
    const float g12r = MC_CMUL_RE(t12r, t12i, gr, gi), g12i = MC_CMUL_IM(t12r, t12i, gr, gi);
    const float p0r = c.vr[0][i], p0i = c.vi[0][i];
    const float p1r = c.vr[1][i], p1i = c.vi[1][i];
    const float p2r = c.vr[2][i], p2i = c.vi[2][i];
    // CMTMUL: each row summed from zero in column order.
    c.wr[0][i] = ((0.0f + MC_CMUL_RE(g00r, g00i, p0r, p0i)) + MC_CMUL_RE(g01r, g01i, p1r, p1i)) +
                 MC_CMUL_RE(g02r, g02i, p2r, p2i);
    c.wi[0][i] = ((0.0f + MC_CMUL_IM(g00r, g00i, p0r, p0i)) + MC_CMUL_IM(g01r, g01i, p1r, p1i)) +
                 MC_CMUL_IM(g02r, g02i, p2r, p2i);
    c.wr[1][i] = ((0.0f + MC_CMUL_RE(g01r, g01i, p0r, p0i)) + MC_CMUL_RE(g11r, g11i, p1r, p1i)) +
                 MC_CMUL_RE(g12r, g12i, p2r, p2i);
    c.wi[1][i] = ((0.0f + MC_CMUL_IM(g01r, g01i, p0r, p0i)) + MC_CMUL_IM(g11r, g11i, p1r, p1i)) +
                 MC_CMUL_IM(g12r, g12i, p2r, p2i);
    c.wr[2][i] = ((0.0f + MC_CMUL_RE(g02r, g02i, p0r, p0i)) + MC_CMUL_RE(g12r, g12i, p1r, p1i)) +
                 MC_CMUL_RE(g22r, g22i, p2r, p2i);
    c.wi[2][i] = ((0.0f + MC_CMUL_IM(g02r, g02i, p0r, p0i)) + MC_CMUL_IM(g12r, g12i, p1r, p1i)) +
                 MC_CMUL_IM(g22r, g22i, p2r, p2i);
  }
}

#undef MC_CMUL_RE
#undef MC_CMUL_IM

// The whole batch, each pass's products handed to store(c, i0, nc);
// compiled once per instruction set below.
template <class Store>
[[gnu::always_inline]] inline void batch(const RVec& P, const RVec* R, const CVec* V, int n,
                                         float k, Store store) {
  Chunk c;
  for (int i0 = 0; i0 < n; i0 += CHUNK) {
    const int nc = std::min(CHUNK, n - i0);
    const int m = std::min(CHUNK, (nc + LANES - 1) / LANES * LANES);
    for (int i = 0; i < m; ++i) {
      const int at = i0 + std::min(i, nc - 1);
      const RVec& r = R[at];
      const CVec& v = V[at];
      c.u0[i] = P[0] - r[0];
      c.u1[i] = P[1] - r[1];
      c.u2[i] = P[2] - r[2];
      for (int q = 0; q < 3; ++q) {
        c.vr[q][i] = v[q].real();
        c.vi[q][i] = v[q].imag();
      }
    }
    for (int i = 0; i < m; ++i) {
      const float s = c.u0[i] * c.u0[i] + c.u1[i] * c.u1[i] + c.u2[i] * c.u2[i];
      c.s[i] = s;
      c.d[i] = std::sqrt(s);
    }
    for (int i = 0; i < nc; ++i) {
      const float kd = k * c.d[i];
      c.co[i] = std::cos(kd);
      c.si[i] = std::sin(kd);
    }
    for (int i = nc; i < m; ++i) {
      c.co[i] = c.co[nc - 1];
      c.si[i] = c.si[nc - 1];
    }
    chunk_products(c, m, k);
    store(c, i0, nc);
  }
}

struct StoreVectors {
  CVec* W;
  [[gnu::always_inline]] void operator()(const Chunk& c, int i0, int nc) const {
    for (int i = 0; i < nc; ++i) {
      CVec& w = W[i0 + i];
      for (int q = 0; q < 3; ++q) w[q] = cplx(c.wr[q][i], c.wi[q][i]);
    }
  }
};

struct StoreSplit {
  const GreenProducts* W;
  [[gnu::always_inline]] void operator()(const Chunk& c, int i0, int nc) const {
    for (int q = 0; q < 3; ++q) {
      float* re = W->re[q] + i0;
      float* im = W->im[q] + i0;
      for (int i = 0; i < nc; ++i) {
        re[i] = c.wr[q][i];
        im[i] = c.wi[q][i];
      }
    }
  }
};

struct Kernels {
  void (*vectors)(const RVec&, const RVec*, const CVec*, int, float, CVec*);
  void (*split)(const RVec&, const RVec*, const CVec*, int, float, const GreenProducts&);
};

// The choice of instruction set is made in ordinary code (not by an ifunc
// resolver), so the sanitizers see a normal program.
void vectors_base(const RVec& P, const RVec* R, const CVec* V, int n, float k, CVec* W) {
  batch(P, R, V, n, k, StoreVectors{W});
}
void split_base(const RVec& P, const RVec* R, const CVec* V, int n, float k,
                const GreenProducts& W) {
  batch(P, R, V, n, k, StoreSplit{&W});
}
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void vectors_avx2(const RVec& P, const RVec* R, const CVec* V, int n,
                                          float k, CVec* W) {
  batch(P, R, V, n, k, StoreVectors{W});
}
[[gnu::target("avx2")]] void split_avx2(const RVec& P, const RVec* R, const CVec* V, int n, float k,
                                        const GreenProducts& W) {
  batch(P, R, V, n, k, StoreSplit{&W});
}
#endif

Kernels kernels_for(GreenIsa isa) {
#if defined(__x86_64__) || defined(__i386__)
  if (isa == GreenIsa::AVX2) return {vectors_avx2, split_avx2};
#else
  (void)isa;
#endif
  return {vectors_base, split_base};
}

const Kernels& chosen_kernels() {
  static const Kernels chosen = kernels_for(green_isa());
  return chosen;
}

}  // namespace

bool green_isa_available(GreenIsa isa) {
  if (isa == GreenIsa::BASE) return true;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

GreenIsa green_isa() {
  static const GreenIsa chosen =
      green_isa_available(GreenIsa::AVX2) ? GreenIsa::AVX2 : GreenIsa::BASE;
  return chosen;
}

void GREJC_BATCH(const RVec& P, const RVec* R, const CVec* V, int n, float k, CVec* W) {
  chosen_kernels().vectors(P, R, V, n, k, W);
}

void GREJC_BATCH(const RVec& P, const RVec* R, const CVec* V, int n, float k,
                 const GreenProducts& W) {
  chosen_kernels().split(P, R, V, n, k, W);
}

void GREJC_BATCH_ISA(GreenIsa isa, const RVec& P, const RVec* R, const CVec* V, int n, float k,
                     CVec* W) {
  kernels_for(isa).vectors(P, R, V, n, k, W);
}

void GREJC_BATCH_ISA(GreenIsa isa, const RVec& P, const RVec* R, const CVec* V, int n, float k,
                     const GreenProducts& W) {
  kernels_for(isa).split(P, R, V, n, k, W);
}

}  // namespace field
