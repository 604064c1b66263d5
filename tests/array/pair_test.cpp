// Two elements as an array against the pair programs' own numbers: the
// power-wave |S21|^2, each port referred to the conjugate of its own self
// impedance, is the coupling_db the sweeps list, for every element, on
// radial lines at several angles and distances (close in too), over ground
// at two heights. The self terms are the pair's, to the bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "api/array.h"
#include "api/coupling.h"

namespace {

constexpr double LAMBDA = 0.2997925 / 4.8;

struct Line {
  double angle_deg;
  std::vector<double> distances_m;
};

// |S21|^2 in dB of the two elements at the origin and at distance d along
// the line, heights h1 (the moved element) and h2.
std::vector<double> array_coupling(const mc::Element& e, const Line& line, double h1 = 0.0,
                                   double h2 = 0.0) {
  std::vector<double> db;
  const double a = line.angle_deg * std::numbers::pi / 180.0;
  for (double d : line.distances_m) {
    const mc::Array pair(
        e, std::vector<mc::Position>{{0.0, 0.0, h2}, {d * std::cos(a), d * std::sin(a), h1}});
    mc::Reference conjugate;
    conjugate.conjugate = true;
    const std::vector<mc::complex> M = pair.matrix(0, 2);
    const std::vector<std::complex<double>> S = pair.s(M, conjugate, 2);
    db.push_back(10.0 * std::log10(std::norm(S[2])));
  }
  return db;
}

void expect_close(const std::vector<double>& got, const std::vector<float>& want,
                  const char* what) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(std::isfinite(want[i])) << what << " " << i;
    EXPECT_NEAR(got[i], want[i], 1e-4) << what << " separation " << i;
  }
}

// Each distance keeps every patch below apart (the rectangle is 0.49 by
// 0.64 wavelengths); the first of each line is within a few edge steps of
// contact, where the models take their converged integrals.
const Line LINES[] = {
    {0.0, {0.5 * LAMBDA, 0.8 * LAMBDA, 2.0 * LAMBDA}},
    {30.0, {0.6 * LAMBDA, 1.3 * LAMBDA}},
    {90.0, {0.66 * LAMBDA, 1.1 * LAMBDA, 3.0 * LAMBDA}},
    {135.0, {0.7 * LAMBDA, 1.7 * LAMBDA}},
};

TEST(TwoElements, PowerWaveS21IsThePatchProgramsCoupling) {
  const double L = 0.0306, W = 0.04;
  // Linear, both senses of circular polarization, and a partial one: a
  // polarized pair is the 4-port of its modes through two networks, and so
  // is a polarized array of two.
  for (double p : {0.0, 1.0, -1.0, 0.5}) {
    for (const Line& line : LINES) {
      const mc::PatchLine pl{line.angle_deg, p, 11};
      expect_close(array_coupling(mc::RectElement{L, W, 4.8, 11, p}, line),
                   mc::rect(L, W, 4.8, pl, line.distances_m, 2).coupling_db, "rect");
      expect_close(array_coupling(mc::SquareElement{0.02, 4.8, 11, p}, line),
                   mc::square(0.02, 4.8, pl, line.distances_m, 2).coupling_db, "square");
      expect_close(array_coupling(mc::DiscElement{0.0125, 4.8, 11, p}, line),
                   mc::disc(0.0125, 4.8, pl, line.distances_m, 2).coupling_db, "disc");
    }
  }
}

TEST(TwoElements, PowerWaveS21IsTheDipoleProgramsCoupling) {
  // Half-wave dipoles at 1 m wavelength, a Vee of 30 degrees, and over
  // ground at two heights; close in too (the converged integral).
  const Line lines[] = {
      {90.0, {0.05, 0.25, 0.5, 1.7}}, {0.0, {0.53, 1.0, 2.5}}, {40.0, {0.3, 0.9}}};
  for (const Line& line : lines) {
    for (double tilt : {0.0, 30.0}) {
      mc::VeePair pair{0.5, 0.01, tilt, 0.2997925, 100, 20, false, 0.0, 0.0};
      const mc::VeeElement e{0.5, 0.01, tilt, {0.2997925}, 100, 20, false};
      expect_close(array_coupling(e, line),
                   mc::vee(pair, line.angle_deg, line.distances_m, 2).coupling_db, "vee");
      pair.ground = true;
      pair.height1_m = 0.3;
      pair.height2_m = 0.45;
      const mc::VeeElement g{0.5, 0.01, tilt, {0.2997925}, 100, 20, true};
      expect_close(array_coupling(g, line, 0.3, 0.45),
                   mc::vee(pair, line.angle_deg, line.distances_m, 2).coupling_db, "over ground");
    }
  }
}

TEST(TwoElements, SelfTermsAreThePairsToTheBit) {
  mc::VeePair pair{0.5, 0.01, 10.0, 0.2997925, 100, 20, true, 0.3, 0.45};
  const mc::VeeCoupling c(pair, 2);
  const mc::Array a(mc::VeeElement{0.5, 0.01, 10.0, {0.2997925}, 100, 20, true},
                    std::vector<mc::Position>{{0.0, 0.0, 0.3}, {0.0, 1.0, 0.45}});
  const std::vector<mc::complex> self = a.self_terms(0, 2);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(self[0]), std::bit_cast<std::uint64_t>(c.z11()));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(self[1]), std::bit_cast<std::uint64_t>(c.z22()));
  const mc::Array patches(mc::RectElement{0.0306, 0.04, 4.8, 11, 0.0},
                          std::vector<mc::Position>{{0.0, 0.0, 0.0}});
  EXPECT_EQ(patches.self_terms()[0], mc::complex(mc::rect_self_conductance(0.0306, 0.04, 4.8), 0));
}

}  // namespace
