// S-parameters against independent forms: one port by its reflection
// coefficient; two ports by the closed forms of the two-port (the real
// reference from Z and from Y, and the power waves of a conjugate
// reference through the transducer gain and the input reflection); three
// ports by the defining relation S (Z + Z0) = Z - Z0. And the refusals.
#include "array/sparams.h"

#include <gtest/gtest.h>

#include <complex>
#include <stdexcept>
#include <vector>

namespace {

using C = std::complex<double>;
using F = std::complex<float>;

std::vector<C> s_of(const std::vector<F>& M, bool impedance, std::vector<C> R) {
  return array::s_parameters(M, static_cast<int>(R.size()), impedance, R, 2);
}

TEST(SParameters, OnePortIsTheReflectionCoefficient) {
  // The admittance as the solve sees it: rounded to float.
  const C Z(30.0, 40.0), Y(F(0.01f, -0.02f));
  const double Z0 = 50.0;
  EXPECT_LT(std::abs(s_of({F(Z)}, true, {Z0})[0] - (Z - Z0) / (Z + Z0)), 1e-14);
  EXPECT_LT(std::abs(s_of({F(Y)}, false, {Z0})[0] - (1.0 - Z0 * Y) / (1.0 + Z0 * Y)), 1e-14);
}

// Values exact in single precision, so that the closed forms see the same
// numbers as the solve.
const C Z11(73.0, 42.5), Z22(60.0, -10.25), Z21(-12.5, -29.875);

TEST(SParameters, TwoPortFromZAndFromYMatchTheClosedForms) {
  const double Z0 = 50.0;
  const C D = (Z11 + Z0) * (Z22 + Z0) - Z21 * Z21;
  const C S11 = ((Z11 - Z0) * (Z22 + Z0) - Z21 * Z21) / D;
  const C S22 = ((Z11 + Z0) * (Z22 - Z0) - Z21 * Z21) / D;
  const C S21 = 2.0 * Z0 * Z21 / D;
  const std::vector<C> S = s_of({F(Z11), F(Z21), F(Z21), F(Z22)}, true, {Z0, Z0});
  EXPECT_LT(std::abs(S[0] - S11), 1e-14);
  EXPECT_LT(std::abs(S[3] - S22), 1e-14);
  EXPECT_LT(std::abs(S[1] - S21), 1e-14);
  EXPECT_EQ(S[1], S[2]);

  // The admittances of the same network (rounded to float): the closed
  // form in Y, and, within that rounding, the S of Z.
  const C det = Z11 * Z22 - Z21 * Z21;
  const F y11(Z22 / det), y22(Z11 / det), y21(-Z21 / det);
  const C Y11(y11), Y22(y22), Y21(y21);
  const C E = (1.0 + Z0 * Y11) * (1.0 + Z0 * Y22) - Z0 * Z0 * Y21 * Y21;
  const C T11 = ((1.0 - Z0 * Y11) * (1.0 + Z0 * Y22) + Z0 * Z0 * Y21 * Y21) / E;
  const C T21 = -2.0 * Z0 * Y21 / E;
  const std::vector<C> T = s_of({y11, y21, y21, y22}, false, {Z0, Z0});
  EXPECT_LT(std::abs(T[0] - T11), 1e-13);
  EXPECT_LT(std::abs(T[1] - T21), 1e-13);
  for (int i = 0; i < 4; ++i) EXPECT_LT(std::abs(T[i] - S[i]), 1e-6) << i;
}

// Each port referred to the conjugate of its own self impedance: |S21|^2
// is the transducer gain from a generator conj(Z11) into a load conj(Z22),
// and S11 the power-wave reflection (Zin - Z11) / (Zin + conj(Z11)) of the
// input impedance with port 2 so loaded.
TEST(SParameters, PowerWavesOfTheConjugateReference) {
  const std::vector<C> S =
      s_of({F(Z11), F(Z21), F(Z21), F(Z22)}, true, {std::conj(Z11), std::conj(Z22)});
  const double R11 = Z11.real(), R22 = Z22.real();
  const double gain = 4.0 * R11 * R22 * std::norm(Z21) / std::norm(4.0 * R11 * R22 - Z21 * Z21);
  EXPECT_NEAR(std::norm(S[1]), gain, 1e-14);
  const C Zin = Z11 - Z21 * Z21 / (Z22 + std::conj(Z22));
  EXPECT_LT(std::abs(S[0] - (Zin - Z11) / (Zin + std::conj(Z11))), 1e-14);
  // Uncoupled ports are matched.
  const std::vector<C> alone =
      s_of({F(Z11), F(0), F(0), F(Z22)}, true, {std::conj(Z11), std::conj(Z22)});
  EXPECT_LT(std::abs(alone[0]), 1e-15);
  EXPECT_LT(std::abs(alone[3]), 1e-15);
}

TEST(SParameters, ThreePortsSatisfyTheDefinitionAndAreSymmetric) {
  const std::vector<F> Z = {F(80, 20), F(-10, 5), F(3, -7), F(-10, 5), F(65, -40),
                            F(12, 9),  F(3, -7),  F(12, 9), F(90, 0)};
  const double Z0 = 75.0;
  const std::vector<C> S = s_of(Z, true, {Z0, Z0, Z0});
  for (int m = 0; m < 3; ++m) {
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(S[m * 3 + n], S[n * 3 + m]);
      // (S (Z + Z0 I))_mn = (Z - Z0 I)_mn
      C lhs = 0.0;
      for (int k = 0; k < 3; ++k) lhs += S[m * 3 + k] * (C(Z[k * 3 + n]) + (k == n ? Z0 : 0.0));
      const C rhs = C(Z[m * 3 + n]) - (m == n ? Z0 : 0.0);
      EXPECT_LT(std::abs(lhs - rhs), 1e-12) << m << n;
    }
  }
}

TEST(SParameters, RefusesWhatHasNoScatteringMatrix) {
  EXPECT_THROW(s_of({F(50)}, true, {0.0}), std::invalid_argument);
  EXPECT_THROW(s_of({F(50)}, true, {C(-1.0, 3.0)}), std::invalid_argument);
  EXPECT_THROW(s_of({F(0.01f)}, false, {C(50.0, 1.0)}), std::invalid_argument);
  EXPECT_THROW(s_of({F(1), F(2), F(3)}, true, {50.0}), std::invalid_argument);
  // Z = -Z0: Z + Z0 is singular.
  EXPECT_THROW(s_of({F(-50), F(0), F(0), F(-50)}, true, {50.0, 50.0}), std::runtime_error);
  // A singular system says what it is and what is missing.
  std::vector<C> A = {1.0, 2.0, 2.0, 4.0}, B = {1.0, 0.0};
  try {
    array::solve_in_place(A, 2, B, 1, 1, "the system", "no answer exists");
    ADD_FAILURE() << "a singular system was solved";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the system is singular (pivot 2): no answer exists");
  }
}

}  // namespace
