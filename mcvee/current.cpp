#include "mcvee/current.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "field/green.h"
#include "io/io.h"

namespace mcvee {

CurrenP CURRENP;
CurrenJ CURRENJ;
CurrenM CURRENM;

namespace {

constexpr float PI = 3.141593f;

// One record of the current file: 19 little-endian words.
struct CurrentRecord {
  std::array<std::byte, CURRENT_RECORD_BYTES> bytes{};

  void put_int(int word, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int b = 0; b < 4; ++b) {
      bytes[static_cast<std::size_t>(4 * (word - 1) + b)] = static_cast<std::byte>(u >> (8 * b));
    }
  }
  void put_float(int word, float v) {
    put_int(word, std::bit_cast<std::int32_t>(v));
  }
  std::int32_t get_int(int word) const {
    std::uint32_t u = 0;
    for (int b = 0; b < 4; ++b) {
      u |= std::to_integer<std::uint32_t>(bytes[static_cast<std::size_t>(4 * (word - 1) + b)])
           << (8 * b);
    }
    return static_cast<std::int32_t>(u);
  }
  float get_float(int word) const { return std::bit_cast<float>(get_int(word)); }
};

void write_header(int stream, int n, float k) {
  CurrentRecord rec;
  rec.put_int(1, n);
  rec.put_int(2, SOURCE_ELECTRIC);
  rec.put_float(3, k);
  io::write_direct(stream, 1, rec.bytes);
}

}  // namespace

float BLOCKN(const void*, const RVec&, const RVec&) { return 0.0f; }

void VDICUR(float f, const RVec& C, float L, const RVec& uA, const RVec& uB, int N,
            float A, int image, int stream) {
  const float lambda = 0.2997925f / f;
  const float k = PI * 2.0f / lambda;
  const float delta = L / static_cast<float>(2 * N);
  int record;
  if (image == 0) {
    write_header(stream, 2 * N, k);
    record = 2;
  } else {
    write_header(stream, 4 * N, k);
    record = 2 * N + 2;
  }
  for (int arm = 0; arm < 2; ++arm) {
    const RVec& u = arm == 0 ? uA : uB;
    for (int i = 1; i <= N; ++i) {
      const float s = (static_cast<float>(i) - 0.5f) * delta;
      RVec P;
      field::VLINC(1.0f, C, s, u, P);
      const float shape = std::sin(k * (L / 2.0f - s));
      // Arm B carries the current back towards the feed.
      const float I = arm == 0 ? shape * A * delta : -shape * A * delta;
      RVec J = {I * u[0], I * u[1], I * u[2]};
      if (image != 0) {
        // Mirror in z = 0: horizontal currents reverse, vertical ones stay.
        P[2] = -P[2];
        J[0] = -J[0];
        J[1] = -J[1];
      }
      CurrentRecord rec;
      for (int c = 0; c < 3; ++c) {
        rec.put_float(1 + c, P[c]);
        rec.put_float(8 + 2 * c, J[c]);
      }
      io::write_direct(stream, record++, rec.bytes);
    }
  }
}

void CURCOM(int stream) {
  CurrentRecord rec;
  io::read_direct(stream, 1, rec.bytes);
  const int n = rec.get_int(1);
  if (n < 0 || n > MAXCUR) {
    throw io::Error("the current file '" + io::file_name(stream) + "' announces " +
                    std::to_string(n) + " current elements; the table holds 0 to " +
                    std::to_string(MAXCUR));
  }
  CURRENP.N = n;
  CURRENP.ITYPE = rec.get_int(2);
  CURRENP.AK = rec.get_float(3);
  for (int i = 0; i < n; ++i) {
    io::read_direct(stream, i + 2, rec.bytes);
    for (int c = 0; c < 3; ++c) {
      CURRENP.P[i][c] = rec.get_float(1 + c);
      CURRENJ.J[i][c] = cplx(rec.get_float(8 + 2 * c), rec.get_float(9 + 2 * c));
      CURRENM.M[i][c] = cplx(rec.get_float(14 + 2 * c), rec.get_float(15 + 2 * c));
    }
  }
}

namespace {

// -j k eta0 and -j k / eta0 of the loaded table.
cplx electric_factor(float k) { return cplx(0.0f, -(0.2997925f * k * 400.0f * PI)); }
cplx magnetic_factor(float k) { return cplx(0.0f, -(0.2997925f * k * 0.008854185f)); }

}  // namespace

void NFPATR(const RVec& O, Visibility test, const void* context, const RVec& R, CVec& E,
            CVec& H) {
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

}  // namespace mcvee
