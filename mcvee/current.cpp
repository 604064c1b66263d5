#include "mcvee/current.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/constants.h"
#include "field/green.h"

namespace mcvee {

CurrenP CURRENP;
CurrenJ CURRENJ;
CurrenM CURRENM;

float BLOCKN(const void*, const RVec&, const RVec&) { return 0.0f; }

float table_wavenumber(float f) { return core::PI * 2.0f / (core::C_M / f); }

void dipole_elements(float f, const RVec& C, float L, const RVec& uA, const RVec& uB, int N,
                     float A, int image, DipoleElement* out) {
  const float k = table_wavenumber(f);
  const float delta = L / static_cast<float>(2 * N);
  for (int arm = 0; arm < 2; ++arm) {
    const RVec& u = arm == 0 ? uA : uB;
    for (int i = 1; i <= N; ++i) {
      const float s = (static_cast<float>(i) - 0.5f) * delta;
      DipoleElement& e = *out++;
      field::VLINC(1.0f, C, s, u, e.P);
      const float shape = std::sin(k * (L / 2.0f - s));
      // Arm B carries the current back towards the feed.
      const float I = arm == 0 ? shape * A * delta : -shape * A * delta;
      e.J = {I * u[0], I * u[1], I * u[2]};
      if (image != 0) {
        // Mirror in z = 0: horizontal currents reverse, vertical ones stay.
        e.P[2] = -e.P[2];
        e.J[0] = -e.J[0];
        e.J[1] = -e.J[1];
      }
    }
  }
}

namespace {

// -j k eta0 and -j k / eta0 of the loaded table.
cplx electric_factor(float k) { return cplx(0.0f, -(core::C_M * k * core::MU0_PER_PI * core::PI)); }
cplx magnetic_factor(float k) { return cplx(0.0f, -(core::C_M * k * core::EPS0)); }

}  // namespace

void NFPATR(const RVec& O, Visibility test, const void* context, const RVec& R, CVec& E, CVec& H) {
  const float k = CURRENP.AK;
  const cplx cE = electric_factor(k);
  const cplx cH = magnetic_factor(k);
  const int type = CURRENP.ITYPE;
  const cplx zero(0.0f, 0.0f);
  E = {zero, zero, zero};
  H = {zero, zero, zero};
  field::CMat G, HG;
  CVec w;
  for (int i = 0; i < CURRENP.N; ++i) {
    const RVec& p = CURRENP.P[i];
    const RVec r = {p[0] + O[0], p[1] + O[1], p[2] + O[2]};
    if (test(context, r, R) != 0.0f) continue;
    field::GREJC(R, r, k, G);
    field::GRHJC(R, r, k, HG);
    if (type < 2) {
      field::CMTMUL(G, CURRENJ.J[i], w);
      for (int c = 0; c < 3; ++c) E[c] += cE * w[c];
      field::CMTMUL(HG, CURRENJ.J[i], w);
      for (int c = 0; c < 3; ++c) H[c] += w[c];
    }
    if (type != 1) {
      field::CMTMUL(HG, CURRENM.M[i], w);
      for (int c = 0; c < 3; ++c) E[c] -= w[c];
      field::CMTMUL(G, CURRENM.M[i], w);
      for (int c = 0; c < 3; ++c) H[c] += cH * w[c];
    }
  }
}

void NFPATR_E(const RVec& R, CVec& E) {
  if (CURRENP.ITYPE != SOURCE_ELECTRIC) {
    // Magnetic moments give E through the curl matrix: the full path.
    CVec H;
    NFPATR(RVec{0.0f, 0.0f, 0.0f}, BLOCKN, nullptr, R, E, H);
    return;
  }
  const float k = CURRENP.AK;
  const cplx cE = electric_factor(k);
  const cplx zero(0.0f, 0.0f);
  E = {zero, zero, zero};
  CVec w;
  const int n = CURRENP.N;
  for (int i = 0; i < n; ++i) {
    const RVec& p = CURRENP.P[i];
    // Adding the zero offset keeps the signs of zeros as NFPATR has them.
    const RVec r = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
    field::GREJC_APPLY(R, r, k, CURRENJ.J[i], w);
    for (int c = 0; c < 3; ++c) E[c] += cE * w[c];
  }
}

namespace {

// Elements taken together in one pass of NFPATR_E_POINTS.
constexpr int CHUNK = 32;
constexpr int LANES = FIELD_LANES;

// One entry of GREJC's matrix, g ((q ab + 1 - b) on the diagonal, q ab off
// it) with q = uu / s, as grejc_terms and GREJC_APPLY form it.
[[gnu::always_inline]] inline void green_diagonal(float uu, float s, float abr, float abi, float br,
                                                  float bi, float gr, float gi, float& xr,
                                                  float& xi) {
  const float q = uu / s;
  const float tr = (q * abr + 1.0f) - br;
  const float ti = q * abi - bi;
  xr = tr * gr - ti * gi;
  xi = tr * gi + ti * gr;
}
[[gnu::always_inline]] inline void green_off_diagonal(float uv, float s, float abr, float abi,
                                                      float gr, float gi, float& xr, float& xi) {
  const float q = uv / s;
  const float tr = q * abr, ti = q * abi;
  xr = tr * gr - ti * gi;
  xi = tr * gi + ti * gr;
}

// E at FIELD_LANES points over the whole table. Every value is formed with
// the operations of GREJC_APPLY in their order; only the sines and cosines
// are taken in a pass of their own, and the rest runs lane by lane, so the
// compiler can use vector instructions. These round each lane as the scalar
// instructions do, and nothing is contracted into fused multiply-adds, so
// each lane is the scalar result. The body is compiled once per instruction
// set below.
[[gnu::always_inline]] inline void electric_lanes(const float (&Rx)[LANES],
                                                  const float (&Ry)[LANES],
                                                  const float (&Rz)[LANES], float (&Er)[3][LANES],
                                                  float (&Ei)[3][LANES]) {
  const float k = CURRENP.AK;
  const cplx cE = electric_factor(k);
  const float cEr = cE.real(), cEi = cE.imag();
  const float k2 = k * k;
  const float a_im = (2.0f * k) / k2;
  for (int c = 0; c < 3; ++c) {
    for (int j = 0; j < LANES; ++j) Er[c][j] = Ei[c][j] = 0.0f;
  }
  alignas(64) float U0[CHUNK][LANES], U1[CHUNK][LANES], U2[CHUNK][LANES];
  alignas(64) float S[CHUNK][LANES], D[CHUNK][LANES];
  alignas(64) float CO[CHUNK][LANES], SI[CHUNK][LANES];
  const int n = CURRENP.N;
  for (int i0 = 0; i0 < n; i0 += CHUNK) {
    const int nc = std::min(CHUNK, n - i0);
    for (int i = 0; i < nc; ++i) {
      const RVec& p = CURRENP.P[static_cast<std::size_t>(i0 + i)];
      // Adding the zero offset keeps the signs of zeros as NFPATR has them.
      const float r0 = p[0] + 0.0f, r1 = p[1] + 0.0f, r2 = p[2] + 0.0f;
      for (int j = 0; j < LANES; ++j) {
        const float u0 = Rx[j] - r0, u1 = Ry[j] - r1, u2 = Rz[j] - r2;
        const float s = u0 * u0 + u1 * u1 + u2 * u2;
        U0[i][j] = u0;
        U1[i][j] = u1;
        U2[i][j] = u2;
        S[i][j] = s;
        D[i][j] = std::sqrt(s);
      }
    }
    for (int i = 0; i < nc; ++i) {
      for (int j = 0; j < LANES; ++j) {
        const float kd = k * D[i][j];
        CO[i][j] = std::cos(kd);
        SI[i][j] = std::sin(kd);
      }
    }
    for (int i = 0; i < nc; ++i) {
      const CVec& J = CURRENJ.J[static_cast<std::size_t>(i0 + i)];
      const float p0r = J[0].real(), p0i = J[0].imag();
      const float p1r = J[1].real(), p1i = J[1].imag();
      const float p2r = J[2].real(), p2i = J[2].imag();
      for (int j = 0; j < LANES; ++j) {
        const float d = D[i][j], s = S[i][j];
        const float u0 = U0[i][j], u1 = U1[i][j], u2 = U2[i][j];
        // grejc_terms
        const float ar = (2.0f / d) / k2 / d - 1.0f;
        const float ai = a_im / d;
        const float dk = d * k;
        const float br = (1.0f / dk) / dk;
        const float bi = 1.0f / dk;
        const float gr = CO[i][j] / core::FOUR_PI / d;
        const float gi = -SI[i][j] / core::FOUR_PI / d;
        const float abr = ar + br, abi = ai + bi;
        float g00r, g00i, g11r, g11i, g22r, g22i, g01r, g01i, g02r, g02i, g12r, g12i;
        green_diagonal(u0 * u0, s, abr, abi, br, bi, gr, gi, g00r, g00i);
        green_diagonal(u1 * u1, s, abr, abi, br, bi, gr, gi, g11r, g11i);
        green_diagonal(u2 * u2, s, abr, abi, br, bi, gr, gi, g22r, g22i);
        green_off_diagonal(u0 * u1, s, abr, abi, gr, gi, g01r, g01i);
        green_off_diagonal(u0 * u2, s, abr, abi, gr, gi, g02r, g02i);
        green_off_diagonal(u1 * u2, s, abr, abi, gr, gi, g12r, g12i);
        // w = G p, each row summed from zero in column order.
        const float w0r = ((0.0f + (g00r * p0r - g00i * p0i)) + (g01r * p1r - g01i * p1i)) +
                          (g02r * p2r - g02i * p2i);
        const float w0i = ((0.0f + (g00r * p0i + g00i * p0r)) + (g01r * p1i + g01i * p1r)) +
                          (g02r * p2i + g02i * p2r);
        const float w1r = ((0.0f + (g01r * p0r - g01i * p0i)) + (g11r * p1r - g11i * p1i)) +
                          (g12r * p2r - g12i * p2i);
        const float w1i = ((0.0f + (g01r * p0i + g01i * p0r)) + (g11r * p1i + g11i * p1r)) +
                          (g12r * p2i + g12i * p2r);
        const float w2r = ((0.0f + (g02r * p0r - g02i * p0i)) + (g12r * p1r - g12i * p1i)) +
                          (g22r * p2r - g22i * p2i);
        const float w2i = ((0.0f + (g02r * p0i + g02i * p0r)) + (g12r * p1i + g12i * p1r)) +
                          (g22r * p2i + g22i * p2r);
        // E += cE w, in table order for every lane.
        Er[0][j] = Er[0][j] + (cEr * w0r - cEi * w0i);
        Ei[0][j] = Ei[0][j] + (cEr * w0i + cEi * w0r);
        Er[1][j] = Er[1][j] + (cEr * w1r - cEi * w1i);
        Ei[1][j] = Ei[1][j] + (cEr * w1i + cEi * w1r);
        Er[2][j] = Er[2][j] + (cEr * w2r - cEi * w2i);
        Ei[2][j] = Ei[2][j] + (cEr * w2i + cEi * w2r);
      }
    }
  }
}

using LanesKernel = void (*)(const float (&)[LANES], const float (&)[LANES], const float (&)[LANES],
                             float (&)[3][LANES], float (&)[3][LANES]);

// The baseline instruction set of the target, and AVX2 where the CPU has it.
// The choice is made in ordinary code (not by an ifunc resolver), so the
// sanitizers see a normal program.
void electric_lanes_base(const float (&Rx)[LANES], const float (&Ry)[LANES],
                         const float (&Rz)[LANES], float (&Er)[3][LANES], float (&Ei)[3][LANES]) {
  electric_lanes(Rx, Ry, Rz, Er, Ei);
}
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void electric_lanes_avx2(const float (&Rx)[LANES], const float (&Ry)[LANES],
                                                 const float (&Rz)[LANES], float (&Er)[3][LANES],
                                                 float (&Ei)[3][LANES]) {
  electric_lanes(Rx, Ry, Rz, Er, Ei);
}
#endif

LanesKernel lanes_kernel(FieldIsa isa) {
#if defined(__x86_64__) || defined(__i386__)
  if (isa == FieldIsa::AVX2) return electric_lanes_avx2;
#else
  (void)isa;
#endif
  return electric_lanes_base;
}

void points_with(LanesKernel kernel, const RVec* R, int m, CVec* E) {
  if (CURRENP.ITYPE != SOURCE_ELECTRIC) {
    for (int j = 0; j < m; ++j) NFPATR_E(R[j], E[j]);
    return;
  }
  for (int j0 = 0; j0 < m; j0 += LANES) {
    const int mg = std::min(LANES, m - j0);
    // Lanes beyond the last point repeat it; their values are dropped.
    alignas(64) float Rx[LANES], Ry[LANES], Rz[LANES];
    for (int j = 0; j < LANES; ++j) {
      const RVec& p = R[j0 + std::min(j, mg - 1)];
      Rx[j] = p[0];
      Ry[j] = p[1];
      Rz[j] = p[2];
    }
    alignas(64) float Er[3][LANES], Ei[3][LANES];
    kernel(Rx, Ry, Rz, Er, Ei);
    for (int j = 0; j < mg; ++j) {
      for (int c = 0; c < 3; ++c) E[j0 + j][c] = cplx(Er[c][j], Ei[c][j]);
    }
  }
}

}  // namespace

void NFPATR_E_POINTS(const RVec* R, int m, CVec* E) {
  static const LanesKernel kernel = lanes_kernel(field_isa());
  points_with(kernel, R, m, E);
}

void NFPATR_E_POINTS_ISA(FieldIsa isa, const RVec* R, int m, CVec* E) {
  points_with(lanes_kernel(isa), R, m, E);
}

}  // namespace mcvee
