/*
 * Cuts a Vee dipole into short current elements and sums the near field of such elements at given
 * points. The elements are computed first, then split into separate position and moment arrays,
 * and the field routines read those through a light view that also carries the wavenumber. One
 * routine gives E and H with an offset and a blocking test; the others give E alone, at one point
 * or at many, and fall back on the first when the table is not purely electric.
 */
#include "vee/current.h"

#include <cmath>

#include "core/constants.h"
#include "field/green.h"
#include "field/kernel.h"

namespace mcvee {

CurrentTable table_of(const CurrenP& p, const CurrenJ& j, const CurrenM& m) {
  return {p.N, p.ITYPE, p.AK, p.P.data(), j.J.data(), m.M.data()};
}

// The view borrows the vectors' storage, so it must not outlive the table or a resize of its
// vectors.
CurrentTable DipoleTable::view() const {
  return {static_cast<int>(P.size()), SOURCE_ELECTRIC, AK, P.data(), J.data(), M.data()};
}

DipoleTable dipole_table(float f, const RVec& C, float L, const RVec& uA, const RVec& uB, int N,
                         float A, bool with_image) {
  const int n = with_image ? 4 * N : 2 * N;
  std::vector<DipoleElement> elements(static_cast<std::size_t>(n));
  dipole_elements(f, C, L, uA, uB, N, A, 0, elements.data());
  // Each call writes exactly 2 N elements, so the image starts at 2 N: with N = 50, entries 0 to
  // 99 are the dipole and 100 to 199 its image.
  if (with_image) dipole_elements(f, C, L, uA, uB, N, A, 1, elements.data() + 2 * N);
  DipoleTable t;
  t.AK = table_wavenumber(f);
  t.P.resize(elements.size());
  t.J.resize(elements.size());
  // No magnetic moments: the zero words of the current file.
  t.M.assign(elements.size(), CVec{});
  for (std::size_t i = 0; i < elements.size(); ++i) {
    t.P[i] = elements[i].P;
    for (int c = 0; c < 3; ++c) t.J[i][c] = cplx(elements[i].J[c], 0.0f);
  }
  return t;
}

// Zero means visible: NFPATR skips a source for any other value.
float BLOCKN(const void*, const RVec&, const RVec&) { return 0.0f; }

float table_wavenumber(float f) { return core::PI * 2.0f / (core::C_M / f); }

void dipole_elements(float f, const RVec& C, float L, const RVec& uA, const RVec& uB, int N,
                     float A, int image, DipoleElement* out) {
  const float k = table_wavenumber(f);
  const float delta = L / static_cast<float>(2 * N);
  for (int arm = 0; arm < 2; ++arm) {
    const RVec& u = arm == 0 ? uA : uB;
    for (int i = 1; i <= N; ++i) {
      // Midpoints keep the samples off the feed and the tip. With L = 0.5 and N = 50, delta is
      // 0.005 and s runs from 0.0025 to 0.2475, short of the tip at 0.25 where the sine vanishes.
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
// C_M * k gives back 2 pi f, so the table needs to carry only k.
cplx magnetic_factor(float k) { return cplx(0.0f, -(core::C_M * k * core::EPS0)); }

}  // namespace

void NFPATR(const CurrentTable& T, const RVec& O, Visibility test, const void* context,
            const RVec& R, CVec& E, CVec& H) {
  const float k = T.AK;
  const cplx cE = electric_factor(k);
  const cplx cH = magnetic_factor(k);
  const int type = T.ITYPE;
  const cplx zero(0.0f, 0.0f);
  E = {zero, zero, zero};
  H = {zero, zero, zero};
  field::CMat G, HG;
  CVec w;
  for (int i = 0; i < T.N; ++i) {
    const RVec& p = T.P[i];
    const RVec r = {p[0] + O[0], p[1] + O[1], p[2] + O[2]};
    // The test sees the source after the shift by O, while R is taken as it stands.
    if (test(context, r, R) != 0.0f) continue;
    field::GREJC(R, r, k, G);
    field::GRHJC(R, r, k, HG);
    // Type 1 takes this branch alone, type 2 the next alone, and type 0 both.
    if (type < 2) {
      field::CMTMUL(G, T.J[i], w);
      for (int c = 0; c < 3; ++c) E[c] += cE * w[c];
      field::CMTMUL(HG, T.J[i], w);
      for (int c = 0; c < 3; ++c) H[c] += w[c];
    }
    // The dual of the electric case: the matrices swap roles, and the curl term enters E with a
    // minus sign.
    if (type != 1) {
      field::CMTMUL(HG, T.M[i], w);
      for (int c = 0; c < 3; ++c) E[c] -= w[c];
      field::CMTMUL(G, T.M[i], w);
      for (int c = 0; c < 3; ++c) H[c] += cH * w[c];
    }
  }
}

void NFPATR_E(const CurrentTable& T, const RVec& R, CVec& E) {
  if (T.ITYPE != SOURCE_ELECTRIC) {
    // Magnetic moments give E through the curl matrix: the full path.
    CVec H;
    NFPATR(T, RVec{0.0f, 0.0f, 0.0f}, BLOCKN, nullptr, R, E, H);
    return;
  }
  const float k = T.AK;
  const cplx cE = electric_factor(k);
  const cplx zero(0.0f, 0.0f);
  E = {zero, zero, zero};
  field::CMat G;
  CVec w;
  for (int i = 0; i < T.N; ++i) {
    const RVec& p = T.P[i];
    // Adding the zero offset keeps the signs of zeros as NFPATR has them.
    const RVec r = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
    field::GREJC(R, r, k, G);
    field::CMTMUL(G, T.J[i], w);
    for (int c = 0; c < 3; ++c) E[c] += cE * w[c];
  }
}

void table_electric_field(const CurrentTable& T, const RVec* R, int m, CVec* E) {
  if (T.ITYPE != SOURCE_ELECTRIC) {
    for (int j = 0; j < m; ++j) NFPATR_E(T, R[j], E[j]);
    return;
  }
  const float k = T.AK;
  field::dyadic_fields(R, m, T.P, T.J, T.N, k, E);
  // The factor is common to all sources, so it is applied once to the finished sum instead of to
  // each term as in NFPATR_E.
  const cplx cE = electric_factor(k);
  for (int j = 0; j < m; ++j) {
    for (int c = 0; c < 3; ++c) E[j][c] = cE * E[j][c];
  }
}

}  // namespace mcvee
