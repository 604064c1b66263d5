#include "vee/impedance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "field/vector.h"

namespace mcvee {

void VDIMUC_PLAIN(const CurrentTable& T, const RVec& C, float L1, float L2, const RVec& uA,
                  const RVec& uB, int N, cplx& Z) {
  float acc_re = 0.0f, acc_im = 0.0f;
  const float delta = L1 / static_cast<float>(2 * N);
  const float k = T.AK;
  // Arm B first, its current running towards the feed.
  for (int arm = 0; arm < 2; ++arm) {
    const RVec& u = arm == 0 ? uB : uA;
    const float sign = arm == 0 ? -1.0f : 1.0f;
    const CVec uc = {cplx(u[0], 0.0f), cplx(u[1], 0.0f), cplx(u[2], 0.0f)};
    for (int i = 1; i <= N; ++i) {
      const float s = (static_cast<float>(i) - 0.5f) * delta;
      const float w = sign * std::sin(k * (L1 / 2.0f - s));
      RVec P;
      field::VLINC(1.0f, C, s, u, P);
      CVec E;
      NFPATR_E(T, P, E);
      cplx e;
      field::CCDOT(e, E, uc);
      acc_re = acc_re + e.real() * w * delta;
      acc_im = acc_im + e.imag() * w * delta;
    }
  }
  const float feed1 = std::sin(k * L1 / 2.0f);
  const float feed2 = std::sin(k * L2 / 2.0f);
  Z = cplx(-acc_re / feed1 / feed2, -acc_im / feed1 / feed2);
}

namespace {

// Test points taken together in one call of the field kernel.
constexpr int GROUP = 256;

// The terms e(P) w delta of the test points t0 .. t0 + m - 1, counted over
// both arms in the order of the plain path (arm B, then arm A).
void point_terms(const CurrentTable& T, const RVec& C, float L1, const RVec& uA, const RVec& uB,
                 int N, int t0, int m, cplx* terms) {
  const float delta = L1 / static_cast<float>(2 * N);
  const float k = T.AK;
  const CVec ucB = {cplx(uB[0], 0.0f), cplx(uB[1], 0.0f), cplx(uB[2], 0.0f)};
  const CVec ucA = {cplx(uA[0], 0.0f), cplx(uA[1], 0.0f), cplx(uA[2], 0.0f)};
  RVec P[GROUP];
  CVec E[GROUP];
  float w[GROUP];
  for (int g0 = 0; g0 < m; g0 += GROUP) {
    const int mg = std::min(GROUP, m - g0);
    for (int n = 0; n < mg; ++n) {
      const int t = t0 + g0 + n;
      const int arm = t < N ? 0 : 1;
      const int i = t - arm * N + 1;
      const RVec& u = arm == 0 ? uB : uA;
      const float sign = arm == 0 ? -1.0f : 1.0f;
      const float s = (static_cast<float>(i) - 0.5f) * delta;
      w[n] = sign * std::sin(k * (L1 / 2.0f - s));
      field::VLINC(1.0f, C, s, u, P[n]);
    }
    table_electric_field(T, P, mg, E);
    for (int n = 0; n < mg; ++n) {
      cplx e;
      field::CCDOT(e, E[n], (t0 + g0 + n) < N ? ucB : ucA);
      terms[g0 + n] = cplx(e.real() * w[n] * delta, e.imag() * w[n] * delta);
    }
  }
}

}  // namespace

void VDIMUC(const CurrentTable& T, const RVec& C, float L1, float L2, const RVec& uA,
            const RVec& uB, int N, cplx& Z, core::Scheduler* threads) {
  float acc_re = 0.0f, acc_im = 0.0f;
  const int points = 2 * N;
  auto add = [&](const cplx* terms, int m) {
    for (int n = 0; n < m; ++n) {
      acc_re = acc_re + terms[n].real();
      acc_im = acc_im + terms[n].imag();
    }
  };
  if (threads != nullptr && threads->threads() > 1 && points > GROUP) {
    // About eight blocks per thread, so that the threads finish together,
    // each a whole number of the kernel's widest group of points.
    constexpr int LANES = 32;
    const int per_thread = (points + 8 * threads->threads() - 1) / (8 * threads->threads());
    const int block = std::max(2, (per_thread + LANES - 1) / LANES) * LANES;
    const int blocks = (points + block - 1) / block;
    std::vector<cplx> terms(static_cast<std::size_t>(points));
    threads->run(blocks, [&](int b) {
      const int t0 = b * block;
      point_terms(T, C, L1, uA, uB, N, t0, std::min(block, points - t0), terms.data() + t0);
    });
    add(terms.data(), points);
  } else {
    cplx terms[GROUP];
    for (int t0 = 0; t0 < points; t0 += GROUP) {
      const int m = std::min(GROUP, points - t0);
      point_terms(T, C, L1, uA, uB, N, t0, m, terms);
      add(terms, m);
    }
  }
  const float k = T.AK;
  const float feed1 = std::sin(k * L1 / 2.0f);
  const float feed2 = std::sin(k * L2 / 2.0f);
  Z = cplx(-acc_re / feed1 / feed2, -acc_im / feed1 / feed2);
}

void self_impedance(const CurrentTable& T, const RVec& C, float L, float a, const RVec& uA,
                    const RVec& uB, int N, int ground, cplx& Z, core::Scheduler* threads) {
  // Moved by the wire radius across the plane of the Vee, so that no test
  // point meets a source element.
  const RVec Tc = {C[0], C[1] + a, C[2]};
  VDIMUC(T, Tc, L, L, uA, uB, N, Z, threads);
  if (ground == 1) {
    // The mirrored dipole carries the image current with its horizontal
    // parts reversed, hence the subtraction.
    const RVec Ti = {C[0], C[1], -C[2]};
    const RVec uAi = {uA[0], uA[1], -uA[2]};
    const RVec uBi = {uB[0], uB[1], -uB[2]};
    cplx Zi;
    VDIMUC(T, Ti, L, L, uAi, uBi, N, Zi, threads);
    Z = Z - Zi;
  }
}

void ZRES(const Z2x2& Z, cplx ZL1, cplx ZL2, float& coupling, cplx& Zin) {
  const cplx Z11 = Z[0], Z21 = Z[1], Z12 = Z[2], Z22 = Z[3];
  const cplx T = Z21 * Z12 / (Z22 + ZL2);
  Zin = Z11 - T;
  const cplx D = (Z11 + ZL1) * (Z22 + ZL2) - Z21 * Z12;
  const cplx X = ZL2 * Z12 / D;
  const cplx Y = X / ZL2;
  const float y2 = Y.real() * Y.real() + Y.imag() * Y.imag();
  coupling = 10.0f * std::log10(ZL1.real() * 4.0f * ZL2.real() * y2);
}

}  // namespace mcvee
