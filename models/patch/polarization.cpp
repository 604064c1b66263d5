// The two-port of a pair of patches fed through their polarization
// networks.
#include "patch/polarization.h"

#include "core/constants.h"

namespace patch {

namespace {

using Z = std::complex<double>;
// A 2 x 2 matrix, m[row][column].
using M2 = std::array<std::array<Z, 2>, 2>;
using W2 = std::array<Z, 2>;

M2 product(const M2& a, const M2& b) {
  M2 c{};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) c[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j];
  }
  return c;
}

M2 transpose(const M2& a) { return {{{a[0][0], a[1][0]}, {a[0][1], a[1][1]}}}; }

M2 inverse(const M2& a) {
  const Z det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  return {{{a[1][1] / det, -a[0][1] / det}, {-a[1][0] / det, a[0][0] / det}}};
}

// c I + s a
M2 shifted(double c, double s, const M2& a) {
  M2 r{};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) r[i][j] = s * a[i][j] + (i == j ? c : 0.0);
  }
  return r;
}

// w^T a w, without conjugation: the network is reciprocal, so it takes
// back from the modes with the weights it feeds them.
Z weighted(const W2& w, const M2& a) {
  return w[0] * (a[0][0] * w[0] + a[0][1] * w[1]) + w[1] * (a[1][0] * w[0] + a[1][1] * w[1]);
}

}  // namespace

std::array<std::complex<double>, 2> polarization_weights(float p) {
  const double r = 1.0 / static_cast<double>(core::SQRT2);
  return {Z(r, 0.0), Z(0.0, static_cast<double>(p) * r)};
}

Y2x2 polarized_two_port(const ModeMutuals& M, float G, float p) {
  const double g = G;
  M2 m{};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) m[i][j] = Z(M[i][j].real(), M[i][j].imag()) / g;
  }
  const M2 mt = transpose(m);
  // The blocks of 2 (2 I + [[0, m^T], [m, 0]])^-1 - I: patch 1's ports
  // first. Di = (4 I - m m^T)^-1 and Ai = (4 I - m^T m)^-1.
  const M2 Di = inverse(shifted(4.0, -1.0, product(m, mt)));
  const M2 Ai = inverse(shifted(4.0, -1.0, product(mt, m)));
  const M2 S11 = shifted(-1.0, 4.0, Ai);
  const M2 S22 = shifted(-1.0, 4.0, Di);
  const M2 S21 = shifted(0.0, -2.0, product(Di, m));
  const M2 S12 = shifted(0.0, -2.0, product(mt, Di));

  const W2 w = polarization_weights(p);
  const M2 s = {{{weighted(w, S11), weighted(w, S12)}, {weighted(w, S21), weighted(w, S22)}}};
  // Y = G (I - s)(I + s)^-1.
  const M2 y = product(shifted(1.0, -1.0, s), inverse(shifted(1.0, 1.0, s)));
  auto out = [g](Z v) {
    return cplx(static_cast<float>(g * v.real()), static_cast<float>(g * v.imag()));
  };
  return {out(y[0][0]), out(y[1][0]), out(y[0][1]), out(y[1][1])};
}

}  // namespace patch
