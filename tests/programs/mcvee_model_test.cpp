// The Vee-dipole element model: the current file, the loaded table and its
// near field, the impedance integrals and the two-port reduction.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "field/green.h"
#include "field/kernel.h"
#include "io/io.h"
#include "mcvee/current_file.h"
#include "mcvee_filament.h"
#include "tests/support/e2e.h"
#include "tests/support/isa.h"
#include "vee/current.h"
#include "vee/impedance.h"

namespace {

using mcvee_reference::filament_mutual;

using mcvee::cplx;
using mcvee::CVec;
using mcvee::RVec;
using cd = std::complex<double>;

const double PI = 3.14159265358979323846;
// lambda = 1 m
const float F1M = 0.2997925f;
const RVec X_PLUS = {1, 0, 0}, X_MINUS = {-1, 0, 0};

// Word w (from 1) of record r (from 1) of a current file, decoded here from
// the little-endian bytes.
std::uint32_t word(const std::string& file, int r, int w) {
  const std::size_t at = static_cast<std::size_t>((r - 1) * 76 + (w - 1) * 4);
  std::uint32_t u = 0;
  for (int b = 0; b < 4; ++b) {
    u |= static_cast<std::uint32_t>(static_cast<unsigned char>(file.at(at + b))) << (8 * b);
  }
  return u;
}
float fword(const std::string& file, int r, int w) {
  return std::bit_cast<float>(word(file, r, w));
}

// Encodes one record the way the file is laid out.
std::vector<std::byte> record(const std::vector<std::uint32_t>& words) {
  std::vector<std::byte> b(76, std::byte{0});
  for (std::size_t w = 0; w < words.size(); ++w) {
    for (int i = 0; i < 4; ++i) b[4 * w + i] = static_cast<std::byte>(words[w] >> (8 * i));
  }
  return b;
}
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

class McveeModel : public ::testing::Test {
 protected:
  void SetUp() override {
    io::reset();
    path_ = testsupport::make_temp_dir("mcvee-model") + "/mcvee.cur";
    io::open_direct(io::CURRENT_FILE, path_, 76);
  }
  void TearDown() override { io::reset(); }
  std::string file() {
    io::close(io::CURRENT_FILE);
    std::string s = testsupport::read_file(path_);
    io::open_direct(io::CURRENT_FILE, path_, 76);
    return s;
  }
  void load(const RVec& C, float L, const RVec& uA, const RVec& uB, int N, bool image) {
    mcvee::VDICUR(F1M, C, L, uA, uB, N, 1.0f, 0, io::CURRENT_FILE);
    if (image) mcvee::VDICUR(F1M, C, L, uA, uB, N, 1.0f, 1, io::CURRENT_FILE);
    mcvee::CURCOM(io::CURRENT_FILE);
  }
  std::string path_;
};

// ---------------------------------------------------------------------------
// The current file.

TEST_F(McveeModel, CurrentFileRecordsOfATiltedDipoleAndItsImage) {
  const float t = 30.0f * 0.01745329f;
  const RVec uA = {std::cos(t), 0.0f, -std::sin(t)}, uB = {-std::cos(t), 0.0f, -std::sin(t)};
  const RVec C = {0.1f, -0.2f, 0.75f};
  const int N = 3;
  const float L = 0.5f, A = 2.0f, f = 0.6f;
  mcvee::VDICUR(f, C, L, uA, uB, N, A, 0, io::CURRENT_FILE);
  const std::string single = file();
  ASSERT_EQ(single.size(), 76u * (2 * N + 1));
  EXPECT_EQ(word(single, 1, 1), 6u);
  mcvee::VDICUR(f, C, L, uA, uB, N, A, 1, io::CURRENT_FILE);
  const std::string s = file();
  ASSERT_EQ(s.size(), 76u * (4 * N + 1));
  // The dipole's own records stay as they were; the header now counts 4N.
  EXPECT_EQ(s.substr(76, 76 * 2 * N), single.substr(76, 76 * 2 * N));

  const double k = 2 * PI * f / 0.2997925;
  EXPECT_EQ(word(s, 1, 1), 12u);
  EXPECT_EQ(word(s, 1, 2), 1u);
  EXPECT_NEAR(fword(s, 1, 3), k, 1e-6 * k);
  for (int w = 4; w <= 19; ++w) EXPECT_EQ(word(s, 1, w), 0u) << "header word " << w;

  const double delta = L / (2.0 * N);
  for (int arm = 0; arm < 2; ++arm) {
    const RVec& u = arm == 0 ? uA : uB;
    for (int i = 1; i <= N; ++i) {
      const int r = 1 + arm * N + i;
      const double sd = (i - 0.5) * delta;
      const double I = (arm == 0 ? 1 : -1) * std::sin(k * (L / 2 - sd)) * A * delta;
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(fword(s, r, 1 + c), C[c] + sd * u[c], 1e-6) << r << " pos " << c;
        EXPECT_NEAR(fword(s, r, 8 + 2 * c), I * u[c], 1e-6) << r << " J " << c;
        EXPECT_EQ(word(s, r, 9 + 2 * c), 0u) << r << " Im J " << c;
      }
      for (int w : {4, 5, 6, 7, 14, 15, 16, 17, 18, 19})
        EXPECT_EQ(word(s, r, w), 0u) << r << ":" << w;

      // Its image, 2N records further on: z and the horizontal moments
      // change sign, to the bit.
      const int m = r + 2 * N;
      EXPECT_EQ(word(s, m, 1), word(s, r, 1));
      EXPECT_EQ(word(s, m, 2), word(s, r, 2));
      EXPECT_EQ(word(s, m, 3), word(s, r, 3) ^ 0x80000000u);
      EXPECT_EQ(word(s, m, 8), word(s, r, 8) ^ 0x80000000u);
      EXPECT_EQ(word(s, m, 10), word(s, r, 10) ^ 0x80000000u);
      EXPECT_EQ(word(s, m, 12), word(s, r, 12));
      for (int w : {4, 5, 6, 7, 9, 11, 13, 14, 15, 16, 17, 18, 19}) {
        EXPECT_EQ(word(s, m, w), 0u) << m << ":" << w;
      }
    }
  }
}

TEST_F(McveeModel, OnePointPerArmOfAStraightDipole) {
  // One element per arm at s = L/4; both moments point along +x with the
  // same value, the sign of arm B cancelling its reversed direction.
  mcvee::VDICUR(F1M, RVec{0, 0, 0}, 0.5f, X_PLUS, X_MINUS, 1, 1.0f, 0, io::CURRENT_FILE);
  const std::string s = file();
  ASSERT_EQ(s.size(), 3u * 76);
  EXPECT_EQ(word(s, 1, 1), 2u);
  EXPECT_EQ(fword(s, 2, 1), 0.125f);
  EXPECT_EQ(fword(s, 3, 1), -0.125f);
  const double moment = std::sin(2 * PI * 0.125) * 0.25;
  EXPECT_NEAR(fword(s, 2, 8), moment, 1e-7);
  EXPECT_EQ(word(s, 2, 8), word(s, 3, 8));
}

TEST_F(McveeModel, ShorterTableLeavesOldRecordsUnread) {
  load(RVec{0, 0, 0}, 0.5f, X_PLUS, X_MINUS, 5, false);
  load(RVec{0, 0, 1}, 0.5f, X_PLUS, X_MINUS, 2, false);
  EXPECT_EQ(file().size(), 11u * 76);
  EXPECT_EQ(mcvee::CURRENP.N, 4);
  EXPECT_EQ(mcvee::CURRENP.P[3][2], 1.0f);
}

TEST_F(McveeModel, CurcomDecodesEveryWord) {
  // A table written word by word here: one element with both kinds of
  // moment (source type 0) and reserved words that must be ignored.
  io::write_direct(io::CURRENT_FILE, 1, record({1u, 0u, bits(3.5f)}));
  std::vector<std::uint32_t> w(19, bits(99.0f));
  const float v[19] = {0.5f, -1.25f, 2.0f, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, -1, -2, -3, -4, -5, -6};
  for (int i = 0; i < 19; ++i) {
    if (i < 3 || i >= 7) w[i] = bits(v[i]);
  }
  io::write_direct(io::CURRENT_FILE, 2, record(w));
  mcvee::CURCOM(io::CURRENT_FILE);
  EXPECT_EQ(mcvee::CURRENP.N, 1);
  EXPECT_EQ(mcvee::CURRENP.ITYPE, 0);
  EXPECT_EQ(mcvee::CURRENP.AK, 3.5f);
  EXPECT_EQ(mcvee::CURRENP.P[0], (RVec{0.5f, -1.25f, 2.0f}));
  EXPECT_EQ(mcvee::CURRENJ.J[0], (CVec{cplx(1, 2), cplx(3, 4), cplx(5, 6)}));
  EXPECT_EQ(mcvee::CURRENM.M[0], (CVec{cplx(-1, -2), cplx(-3, -4), cplx(-5, -6)}));
}

TEST_F(McveeModel, CurcomRefusesATableBeyondItsCapacityOrMissingRecords) {
  io::write_direct(io::CURRENT_FILE, 1, record({50001u, 1u, bits(6.28f)}));
  EXPECT_THROW(mcvee::CURCOM(io::CURRENT_FILE), io::Error);
  io::write_direct(io::CURRENT_FILE, 1, record({3u, 1u, bits(6.28f)}));
  EXPECT_THROW(mcvee::CURCOM(io::CURRENT_FILE), io::Error);  // only record 1 exists
}

// ---------------------------------------------------------------------------
// The near field of the loaded table.

// E and H of a short electric element (moment p at the origin) at x, in
// double precision from the textbook Hertzian-dipole fields.
void hertzian(const double p[3], const double x[3], double k, cd E[3], cd H[3]) {
  const double eta = 0.2997925 * 400 * PI;
  const double r = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  const double n[3] = {x[0] / r, x[1] / r, x[2] / r};
  const cd jkr(0, k * r);
  const cd e = std::exp(-jkr) / (4 * PI * r);
  const double np = n[0] * p[0] + n[1] * p[1] + n[2] * p[2];
  const double nxp[3] = {n[1] * p[2] - n[2] * p[1], n[2] * p[0] - n[0] * p[2],
                         n[0] * p[1] - n[1] * p[0]};
  for (int c = 0; c < 3; ++c) {
    const double nnp = n[c] * np, ppar = p[c] - nnp;  // -(n x (n x p)) = p - n(n.p)
    E[c] = cd(0, -k * eta) * e * (ppar + (p[c] - 3 * nnp) * (1.0 / (jkr * jkr) + 1.0 / jkr));
    H[c] = -cd(0, k) * e * (1.0 + 1.0 / jkr) * nxp[c];
  }
}

TEST_F(McveeModel, OneElementGivesTheFieldsOfAShortDipole) {
  const double k = 2 * PI;
  const double p[3] = {0.3, -0.4, 0.5};
  io::write_direct(io::CURRENT_FILE, 1, record({1u, 1u, bits(float(k))}));
  io::write_direct(io::CURRENT_FILE, 2,
                   record({0, 0, 0, 0, 0, 0, 0, bits(0.3f), 0, bits(-0.4f), 0, bits(0.5f), 0}));
  mcvee::CURCOM(io::CURRENT_FILE);
  for (const RVec& R : {RVec{0.05f, 0.02f, -0.03f}, RVec{0.4f, 0.1f, 0.3f}, RVec{3, -2, 4}}) {
    CVec E, H;
    mcvee::NFPATR(mcvee::loaded_table(), RVec{0, 0, 0}, mcvee::BLOCKN, nullptr, R, E, H);
    const double x[3] = {R[0], R[1], R[2]};
    cd Ew[3], Hw[3];
    hertzian(p, x, k, Ew, Hw);
    double es = 0, hs = 0;
    for (int c = 0; c < 3; ++c)
      es = std::max(es, std::abs(Ew[c])), hs = std::max(hs, std::abs(Hw[c]));
    for (int c = 0; c < 3; ++c) {
      EXPECT_LT(std::abs(cd(E[c].real(), E[c].imag()) - Ew[c]) / es, 2e-5) << R[0] << " E" << c;
      EXPECT_LT(std::abs(cd(H[c].real(), H[c].imag()) - Hw[c]) / hs, 2e-5) << R[0] << " H" << c;
    }
  }
}

float hide_all(const void*, const RVec&, const RVec&) { return 1.0f; }
// Hides the element at the position given as context.
float hide_at(const void* ctx, const RVec& r, const RVec&) {
  return r == *static_cast<const RVec*>(ctx) ? 1.0f : 0.0f;
}

TEST_F(McveeModel, VisibilityAndOffset) {
  const RVec R = {0.3f, 0.2f, 0.1f};
  CVec E, H;
  load(RVec{0, 0, 0.5f}, 0.5f, X_PLUS, X_MINUS, 2, false);
  mcvee::NFPATR(mcvee::loaded_table(), RVec{0, 0, 0}, hide_all, nullptr, R, E, H);
  EXPECT_EQ(E, (CVec{}));
  EXPECT_EQ(H, (CVec{}));

  // Hiding the outer element of arm B leaves the field of the other three,
  // i.e. the full field less that of a one-element table.
  CVec Eall, Hall;
  mcvee::NFPATR(mcvee::loaded_table(), RVec{0, 0, 0}, mcvee::BLOCKN, nullptr, R, Eall, Hall);
  const RVec outerB = mcvee::CURRENP.P[3];
  const CVec Jb = mcvee::CURRENJ.J[3];
  mcvee::NFPATR(mcvee::loaded_table(), RVec{0, 0, 0}, hide_at, &outerB, R, E, H);
  io::write_direct(io::CURRENT_FILE, 1, record({1u, 1u, bits(mcvee::CURRENP.AK)}));
  io::write_direct(
      io::CURRENT_FILE, 2,
      record({bits(outerB[0]), bits(outerB[1]), bits(outerB[2]), 0, 0, 0, 0, bits(Jb[0].real())}));
  mcvee::CURCOM(io::CURRENT_FILE);
  CVec Eone, Hone;
  mcvee::NFPATR(mcvee::loaded_table(), RVec{0, 0, 0}, mcvee::BLOCKN, nullptr, R, Eone, Hone);
  for (int c = 0; c < 3; ++c) {
    EXPECT_LT(std::abs(E[c] + Eone[c] - Eall[c]), 1e-5f * std::abs(Eall[0]));
    EXPECT_LT(std::abs(H[c] + Hone[c] - Hall[c]), 1e-5f * std::abs(Hall[1]));
  }

  // An offset moves the sources: the same as moving the field point back.
  load(RVec{0, 0, 0.5f}, 0.5f, X_PLUS, X_MINUS, 2, false);
  CVec E2, H2;
  mcvee::NFPATR(mcvee::loaded_table(), RVec{0.25f, 0.5f, -0.5f}, mcvee::BLOCKN, nullptr, R, E, H);
  mcvee::NFPATR(mcvee::loaded_table(), RVec{0, 0, 0}, mcvee::BLOCKN, nullptr,
                RVec{0.05f, -0.3f, 0.6f}, E2, H2);
  for (int c = 0; c < 3; ++c) {
    EXPECT_LT(std::abs(E[c] - E2[c]), 1e-5f * std::abs(E2[0]));
    EXPECT_LT(std::abs(H[c] - H2[c]), 1e-5f * std::abs(H2[1]));
  }
}

TEST_F(McveeModel, MagneticMomentsAreDualToElectricOnes) {
  // The same moments as electric (type 1) and as magnetic (type 2) sources:
  // E of the magnetic ones is -H of the electric ones to the bit, and their
  // H is E of the electric ones scaled by 1/eta0^2. Type 0 adds both.
  const float k = 6.283186f;
  const std::vector<std::uint32_t> el = {bits(0.1f), bits(0.2f),  bits(-0.1f),  0, 0, 0,
                                         0,          bits(0.01f), bits(0.002f), 0, 0, bits(-0.004f),
                                         0};
  std::vector<std::uint32_t> mag(el.begin(), el.begin() + 7);
  mag.insert(mag.end(), 6, 0u);
  mag.insert(mag.end(), el.begin() + 7, el.end());
  std::vector<std::uint32_t> both = el;
  both.insert(both.end(), el.begin() + 7, el.end());
  const RVec R = {0.4f, -0.3f, 0.2f};
  auto field_of = [&](std::uint32_t type, const std::vector<std::uint32_t>& rec, CVec& E, CVec& H) {
    io::write_direct(io::CURRENT_FILE, 1, record({1u, type, bits(k)}));
    io::write_direct(io::CURRENT_FILE, 2, record(rec));
    mcvee::CURCOM(io::CURRENT_FILE);
    mcvee::NFPATR(mcvee::loaded_table(), RVec{0, 0, 0}, mcvee::BLOCKN, nullptr, R, E, H);
    CVec Efast;
    mcvee::NFPATR_E(mcvee::loaded_table(), R, Efast);
    EXPECT_EQ(Efast, E) << "type " << type;
    CVec Epoints;
    mcvee::table_electric_field(mcvee::loaded_table(), &R, 1, &Epoints);
    for (int c = 0; c < 3; ++c) {
      if (type == 1) {
        EXPECT_LT(std::abs(Epoints[c] - E[c]), 1e-5f * std::abs(E[0])) << "type " << type;
      } else {
        EXPECT_EQ(Epoints[c], E[c]) << "type " << type;
      }
    }
  };
  CVec Ee, He, Em, Hm, Eb, Hb;
  field_of(1, el, Ee, He);
  field_of(2, mag, Em, Hm);
  field_of(0, both, Eb, Hb);
  const double eta = 0.2997925 * 400 * PI;
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(Em[c], -He[c]);
    EXPECT_LT(std::abs(cd(Hm[c]) - cd(Ee[c]) / (eta * eta)),
              1e-5 * std::abs(cd(Ee[0])) / (eta * eta));
    EXPECT_LT(std::abs(Eb[c] - (Ee[c] + Em[c])), 1e-5f * std::abs(Ee[0]));
    EXPECT_LT(std::abs(Hb[c] - (He[c] + Hm[c])), 1e-5f * std::abs(He[0]));
  }
}

TEST_F(McveeModel, ElectricOnlyPathMatchesTheFullEvaluationToTheBit) {
  const float t = 25.0f * 0.01745329f;
  const RVec uA = {std::cos(t), 0.0f, -std::sin(t)}, uB = {-std::cos(t), 0.0f, -std::sin(t)};
  load(RVec{0, 0, 0.3f}, 0.5f, uA, uB, 40, true);
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  for (int n = 0; n < 300; ++n) {
    const RVec R = {d(gen), d(gen), d(gen)};
    CVec E, H, Efast;
    mcvee::NFPATR(mcvee::loaded_table(), RVec{0, 0, 0}, mcvee::BLOCKN, nullptr, R, E, H);
    mcvee::NFPATR_E(mcvee::loaded_table(), R, Efast);
    for (int c = 0; c < 3; ++c) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(E[c]), std::bit_cast<std::uint64_t>(Efast[c]))
          << "point " << n << " component " << c;
    }
  }
}

// The field of the loaded table through the kernel against the plain sum:
// within the kernel's tolerance of the size of the terms, |cE G J| summed
// over the elements; on a source element, where there is none, not finite
// either.
void expect_close_field(const RVec& R, const CVec& got, const CVec& want,
                        const std::string& where) {
  double size = 0;
  for (int i = 0; i < mcvee::CURRENP.N; ++i) {
    field::CMat G;
    field::GREJC(R, mcvee::CURRENP.P[i], mcvee::CURRENP.AK, G);
    CVec w;
    field::CMTMUL(G, mcvee::CURRENJ.J[i], w);
    for (int c = 0; c < 3; ++c) size += std::abs(cd(w[c]));
  }
  size *= 0.2997925 * mcvee::CURRENP.AK * 400 * PI;
  for (int c = 0; c < 3; ++c) {
    if (!std::isfinite(want[c].real()) || !std::isfinite(want[c].imag())) {
      EXPECT_FALSE(std::isfinite(got[c].real()) && std::isfinite(got[c].imag())) << where;
      continue;
    }
    EXPECT_LT(std::abs(cd(got[c]) - cd(want[c])), 2e-6 * size)
        << where << ", component " << c << ": " << got[c] << " vs " << want[c];
  }
}

// The tables of the kernel tests: tilted with its image, straight, and of
// three points per arm with its image.
struct KernelTable {
  float tilt_deg;
  int N;
  bool image;
};
constexpr KernelTable KERNEL_TABLES[] = {{25.0f, 40, true}, {0.0f, 37, false}, {0.0f, 3, true}};

// Loads table t into the blocks and gives the field points of the kernel
// tests for it, drawn from gen: at random, in the plane of the Vees, on the
// axis of a straight dipole, a wire radius off its elements, and on an
// element.
std::vector<RVec> load_kernel_table(const KernelTable& t, std::mt19937& gen,
                                    const std::function<void(const RVec&, const RVec&)>& load) {
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  const float a = t.tilt_deg * 0.01745329f;
  load({std::cos(a), 0.0f, -std::sin(a)}, {-std::cos(a), 0.0f, -std::sin(a)});
  std::vector<RVec> R;
  for (int n = 0; n < 150; ++n) R.push_back({d(gen), d(gen), d(gen)});
  for (int n = 0; n < 40; ++n) R.push_back({d(gen), 0.0f, d(gen)});
  for (int n = 0; n < 20; ++n) R.push_back({0.3f + d(gen), 0.0f, 0.3f});
  for (int n = 0; n < mcvee::CURRENP.N; n += 3) {
    const RVec& p = mcvee::CURRENP.P[n];
    R.push_back({p[0], p[1] + 0.005f, p[2]});
  }
  R.push_back(mcvee::CURRENP.P[1]);
  return R;
}

TEST_F(McveeModel, KernelFieldOfTheTableAgreesWithThePlainSum) {
  std::mt19937 gen(11);
  const field::Isa before = field::kernel_isa();
  field::use_kernel_isa(field::Isa::SCALAR);
  for (const KernelTable& t : KERNEL_TABLES) {
    const std::vector<RVec> R = load_kernel_table(t, gen, [&](const RVec& uA, const RVec& uB) {
      load(RVec{0, 0, 0.3f}, 0.5f, uA, uB, t.N, t.image);
    });
    const int m = static_cast<int>(R.size());
    std::vector<CVec> E(R.size());
    mcvee::table_electric_field(mcvee::loaded_table(), R.data(), m, E.data());
    for (int j = 0; j < m; ++j) {
      CVec want;
      mcvee::NFPATR_E(mcvee::loaded_table(), R[j], want);
      expect_close_field(R[j], E[j], want,
                         "tilt " + std::to_string(t.tilt_deg) + ", point " + std::to_string(j));
    }
  }
  field::use_kernel_isa(before);
}

// The same field on each vector width, to the bit of the scalar template's.
class McveeModelWidth : public testsupport::IsaTest<McveeModel> {};

TEST_P(McveeModelWidth, KernelFieldOfTheTableIsTheScalarBits) {
  const field::Isa isa = GetParam();
  std::mt19937 gen(11);
  for (const KernelTable& t : KERNEL_TABLES) {
    const std::vector<RVec> R = load_kernel_table(t, gen, [&](const RVec& uA, const RVec& uB) {
      load(RVec{0, 0, 0.3f}, 0.5f, uA, uB, t.N, t.image);
    });
    const int m = static_cast<int>(R.size());
    std::vector<CVec> E(R.size()), Eisa(R.size());
    field::use_kernel_isa(field::Isa::SCALAR);
    mcvee::table_electric_field(mcvee::loaded_table(), R.data(), m, E.data());
    field::use_kernel_isa(isa);
    mcvee::table_electric_field(mcvee::loaded_table(), R.data(), m, Eisa.data());
    for (int j = 0; j < m; ++j) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(E[j][c]), std::bit_cast<std::uint64_t>(Eisa[j][c]))
            << field::isa_name(isa) << " point " << j;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Isa, McveeModelWidth, testing::ValuesIn(testsupport::VECTOR_ISAS),
                         testsupport::isa_param_name);

// ---------------------------------------------------------------------------
// Impedances of half-wave dipoles (lambda = 1 m, L = 0.5 m, radius 5 mm).

cplx self_impedance(const RVec& C, int N, int ground) {
  cplx Z;
  mcvee::VDICMG(F1M, C, 0.5f, 0.005f, X_PLUS, X_MINUS, N, ground, io::CURRENT_FILE, Z);
  return Z;
}

// The radiation resistance of a thin half-wave dipole by the induced-EMF
// method is R = 30 Cin(2 pi) = 73.1 ohm, the textbook value (Balanis,
// Antenna Theory, the half-wavelength dipole; Kraus, Antennas). The
// reactance is the method's own: it depends on how the segment length
// compares to the radius. Each reactance below is what the midpoint rule
// with N points per arm gives when it is summed independently in double
// precision (mcvee_reference::sampled_self, checked against them here);
// N = 1000 has converged to the integral of the continuous current, 40.64
// ohm (mcvee_reference::filament_mutual at the wire radius).
struct SelfCase {
  int N;
  double X, tol;
};
constexpr SelfCase SELF_CASES[] = {
    {20, -9.4e4, 0.05e4}, {100, 3.9, 0.06}, {250, 40.6, 0.06}, {1000, 40.64, 0.01}};

TEST(McveeReference, DerivesTheSelfImpedancesOfTheModelTest) {
  for (const SelfCase& c : SELF_CASES) {
    const std::complex<double> Z = mcvee_reference::sampled_self(c.N, 0.005);
    EXPECT_NEAR(Z.real(), 73.1, 0.06) << c.N;
    EXPECT_NEAR(Z.imag(), c.X, c.tol) << c.N;
  }
  EXPECT_NEAR(mcvee_reference::filament_mutual(0.0, 0.005).imag(), 40.64, 0.01);
  // Two side by side half a wavelength apart, as a dipole 0.25 m over
  // ground and its image: Z21 = -12.5 - j29.9 ohm, the textbook value of
  // the method (Balanis, Antenna Theory, mutual impedance of side-by-side
  // half-wave dipoles; Kraus, Antennas).
  const std::complex<double> Z21 = mcvee_reference::filament_mutual(0.0, 0.5);
  EXPECT_NEAR(Z21.real(), -12.5, 0.05);
  EXPECT_NEAR(Z21.imag(), -29.9, 0.05);
}

TEST_F(McveeModel, SelfImpedanceInFreeSpace) {
  for (const SelfCase& c : SELF_CASES) {
    const cplx Z = self_impedance(RVec{0, 0, 0}, c.N, 0);
    EXPECT_NEAR(Z.real(), 73.1, 0.06) << c.N;
    EXPECT_NEAR(Z.imag(), c.X, c.tol) << c.N;
  }
  // The dipole's own table is left loaded.
  EXPECT_EQ(mcvee::CURRENP.N, 2000);
}

// Over ground the self impedance loses the mutual impedance with the image,
// -12.5 - j29.9 ohm (above), so Re Z11 = 73.1 + 12.5 = 85.6 ohm.
TEST_F(McveeModel, SelfImpedanceOverGround) {
  const cplx free = self_impedance(RVec{0, 0, 0.25f}, 100, 0);
  const cplx over = self_impedance(RVec{0, 0, 0.25f}, 100, 1);
  EXPECT_NEAR((free - over).real(), -12.5, 0.05);
  EXPECT_NEAR((free - over).imag(), -29.9, 0.05);
  EXPECT_NEAR(over.real(), 85.6, 0.06);
  // The table holds no image: ground enters only through the mirrored dipole.
  EXPECT_EQ(mcvee::CURRENP.N, 200);
  // Only a flag of exactly 1 means ground.
  const cplx two = self_impedance(RVec{0, 0, 0.25f}, 100, 2);
  EXPECT_EQ(two, free);
}

TEST_F(McveeModel, MutualImpedanceAndCouplingOfStraightDipoles) {
  struct Case {
    const char* name;
    RVec C1;
    int N;
    double R21, X21, dB;
  };
  const Case cases[] = {
      {"side by side 0.5 m", {0, 0.5f, 0}, 10, -12.55, -29.95, -13.4},
      {"side by side 0.5 m, N 20", {0, 0.5f, 0}, 20, -12.53, -29.92, -13.4},
      {"side by side 0.25 m", {0, 0.25f, 0}, 10, 40.82, -28.36, -9.07},
      {"collinear 1 m", {1, 0, 0}, 10, -4.12, -0.73, -30.87},
  };
  for (const Case& c : cases) {
    load(RVec{0, 0, 0}, 0.5f, X_PLUS, X_MINUS, c.N, false);
    cplx Z21;
    mcvee::VDIMUC(mcvee::loaded_table(), c.C1, 0.5f, 0.5f, X_PLUS, X_MINUS, c.N, Z21);
    EXPECT_NEAR(Z21.real(), c.R21, 0.006) << c.name;
    EXPECT_NEAR(Z21.imag(), c.X21, 0.006) << c.name;
    const cplx Z11(73.1f, 40.6f);
    float dB;
    cplx Zin;
    mcvee::ZRES({Z11, Z21, Z21, Z11}, std::conj(Z11), std::conj(Z11), dB, Zin);
    EXPECT_NEAR(dB, c.dB, c.dB < -13 && c.dB > -14 ? 0.05 : 0.006) << c.name;
  }
}

TEST_F(McveeModel, MutualImpedanceAgreesWithTheSinusoidalFilament) {
  struct Case {
    double dx, rho;
  };
  load(RVec{0, 0, 0}, 0.5f, X_PLUS, X_MINUS, 100, false);
  for (const Case& c : {Case{0, 0.25}, Case{0, 0.5}, Case{0, 0.7071068}, Case{1.0, 0},
                        Case{0.3, 0.4}, Case{0.6, 0.1}}) {
    cplx Z21;
    mcvee::VDIMUC(mcvee::loaded_table(), RVec{float(c.dx), 0.0f, float(c.rho)}, 0.5f, 0.5f, X_PLUS,
                  X_MINUS, 100, Z21);
    const cd want = filament_mutual(c.dx, c.rho);
    EXPECT_LT(std::abs(cd(Z21) - want), 0.003)
        << c.dx << "," << c.rho << ": " << Z21 << " vs " << want;
  }
}

TEST_F(McveeModel, MutualImpedanceOfTiltedVeesIsReciprocal) {
  // Tabulating one Vee and integrating along the other gives the same
  // impedance as the other way round.
  const float t = 35.0f * 0.01745329f;
  const RVec uA = {std::cos(t), 0.0f, -std::sin(t)}, uB = {-std::cos(t), 0.0f, -std::sin(t)};
  const RVec C1 = {0.2f, 0.3f, 0.1f}, C2 = {0, 0, 0};
  cplx Z12, Z21;
  load(C2, 0.5f, uA, uB, 30, false);
  mcvee::VDIMUC(mcvee::loaded_table(), C1, 0.5f, 0.5f, uA, uB, 30, Z21);
  load(C1, 0.5f, uA, uB, 30, false);
  mcvee::VDIMUC(mcvee::loaded_table(), C2, 0.5f, 0.5f, uA, uB, 30, Z12);
  EXPECT_LT(std::abs(Z12 - Z21), 1e-4f * std::abs(Z21));
  EXPECT_GT(std::abs(Z21), 1.0f);
}

TEST_F(McveeModel, MutualImpedanceOverGroundIncludesTheImage) {
  // Over ground the table of dipole 2 and its image gives the mutual
  // impedance with dipole 2 less that with its mirrored copy: the image of
  // a horizontal dipole carries the opposite current.
  const RVec C1 = {0, 0.5f, 0.25f}, C2 = {0, 0, 0.25f};
  cplx direct, mirrored, both;
  load(C2, 0.5f, X_PLUS, X_MINUS, 20, false);
  mcvee::VDIMUC(mcvee::loaded_table(), C1, 0.5f, 0.5f, X_PLUS, X_MINUS, 20, direct);
  load(RVec{0, 0, -0.25f}, 0.5f, X_PLUS, X_MINUS, 20, false);
  mcvee::VDIMUC(mcvee::loaded_table(), C1, 0.5f, 0.5f, X_PLUS, X_MINUS, 20, mirrored);
  load(C2, 0.5f, X_PLUS, X_MINUS, 20, true);
  EXPECT_EQ(mcvee::CURRENP.N, 80);
  mcvee::VDIMUC(mcvee::loaded_table(), C1, 0.5f, 0.5f, X_PLUS, X_MINUS, 20, both);
  EXPECT_LT(std::abs(both - (direct - mirrored)), 1e-4f * std::abs(direct));
}

// ---------------------------------------------------------------------------
// The two-port reduction, against the closed forms in double precision.

TEST_F(McveeModel, KernelIntegralAgreesWithThePlainOne) {
  // Self and mutual geometries of straight and tilted Vees, point counts
  // below, at and between whole groups, and dipoles that meet. A mutual
  // impedance agrees to the kernel's rounding; a self impedance is what is
  // left of near-field terms a thousand times larger (at a wire radius,
  // kd = 0.03), and both paths carry a few thousandths of an ohm of their
  // rounding.
  struct Case {
    const char* name;
    float tilt_deg;
    RVec C2;
    int table_N;
    bool image;
    RVec C1;
    int N;
  };
  const Case cases[] = {
      {"self, a wire radius off", 0.0f, {0, 0, 0}, 100, false, {0, 0.005f, 0}, 100},
      {"self, one point per arm", 0.0f, {0, 0, 0}, 1, false, {0, 0.005f, 0}, 1},
      {"self of a tilted Vee", 40.0f, {0, 0, 0.2f}, 37, false, {0, 0.005f, 0.2f}, 37},
      {"mirrored self over ground", 0.0f, {0, 0, 0.25f}, 20, false, {0, 0, -0.25f}, 20},
      {"side by side over ground", 0.0f, {0, 0, 0.25f}, 33, true, {0, 0.5f, 0.25f}, 33},
      {"tilted, different counts", 30.0f, {0, 0, 0.3f}, 16, true, {0.4f, 0.2f, 0.1f}, 45},
      {"collinear", 0.0f, {0, 0, 0}, 8, false, {1, 0, 0}, 8},
      {"meeting dipoles", 0.0f, {0, 0, 0}, 12, false, {0, 0, 0}, 12},
  };
  for (const Case& c : cases) {
    const float t = c.tilt_deg * 0.01745329f;
    const RVec uA = {std::cos(t), 0.0f, -std::sin(t)}, uB = {-std::cos(t), 0.0f, -std::sin(t)};
    load(c.C2, 0.5f, uA, uB, c.table_N, c.image);
    cplx plain, grouped;
    mcvee::VDIMUC_PLAIN(mcvee::loaded_table(), c.C1, 0.5f, 0.5f, uA, uB, c.N, plain);
    mcvee::VDIMUC(mcvee::loaded_table(), c.C1, 0.5f, 0.5f, uA, uB, c.N, grouped);
    const bool finite = std::isfinite(plain.real()) && std::isfinite(plain.imag());
    EXPECT_EQ(finite, c.C1 != c.C2) << c.name;
    if (!finite) {
      EXPECT_FALSE(std::isfinite(grouped.real()) && std::isfinite(grouped.imag())) << c.name;
      continue;
    }
    const bool self = c.C1[1] == 0.005f;
    EXPECT_LT(std::abs(grouped - plain), 2e-5f * std::abs(plain) + (self ? 0.01f : 0.0f))
        << c.name << ": " << plain << " vs " << grouped;
  }
}

TEST(Zres, ConjugateTerminations) {
  struct Case {
    cd Z11, Z21, Z22;
  };
  for (const Case& c : {Case{{73.1, 42.5}, {-12.55, -29.95}, {73.1, 42.5}},
                        Case{{85.6, 33.8}, {40.8, -28.4}, {60.0, -10.0}},
                        Case{{50.0, 0.0}, {1e-3, 2e-3}, {75.0, 5.0}}}) {
    const cplx Z11(c.Z11), Z21(c.Z21), Z22(c.Z22);
    float dB;
    cplx Zin;
    mcvee::ZRES({Z11, Z21, Z21, Z22}, std::conj(Z11), std::conj(Z22), dB, Zin);
    const cd zin = c.Z11 - c.Z21 * c.Z21 / (2 * c.Z22.real());
    const cd D = 4 * c.Z11.real() * c.Z22.real() - c.Z21 * c.Z21;
    const double want =
        10 * std::log10(4 * c.Z11.real() * c.Z22.real() * std::norm(c.Z21) / std::norm(D));
    EXPECT_NEAR(Zin.real(), zin.real(), 1e-5 * std::abs(zin));
    EXPECT_NEAR(Zin.imag(), zin.imag(), 1e-5 * std::abs(zin));
    EXPECT_NEAR(dB, want, 1e-4);
  }
}

TEST(Zres, GeneralTerminationsDeliverThePowerToPortTwo) {
  // Generator ZL1 at port 1, load ZL2 at port 2: solve the circuit directly.
  const cd Z11(60, 20), Z21(10, -5), Z12(10, -5), Z22(40, -30), ZL1(50, 0), ZL2(30, 10);
  float dB;
  cplx Zin;
  mcvee::ZRES({cplx(Z11), cplx(Z21), cplx(Z12), cplx(Z22)}, cplx(ZL1), cplx(ZL2), dB, Zin);
  // I2 = -Z21 I1 / (Z22 + ZL2), V = 1 = (ZL1 + Z11) I1 + Z12 I2
  const cd I1 = 1.0 / (ZL1 + Z11 - Z12 * Z21 / (Z22 + ZL2));
  const cd I2 = -Z21 * I1 / (Z22 + ZL2);
  const double delivered = 0.5 * std::norm(I2) * ZL2.real();
  const double available = 1.0 / (8 * ZL1.real());
  EXPECT_NEAR(dB, 10 * std::log10(delivered / available), 1e-4);
  const cd zin = Z11 - Z12 * Z21 / (Z22 + ZL2);
  EXPECT_NEAR(std::abs(cd(Zin) - zin), 0.0, 1e-5 * std::abs(zin));
}

}  // namespace
