// A pair of patches with a polarization p /= 0. Each patch then carries
// both of its linear modes, so the pair is a 4-port: modes 1 and 2 of
// patch 1, then of patch 2, every port loaded by the self conductance G of
// its mode. Each patch is fed through a network that puts the weights
// w = (1, j p) / sqrt(2) on its two modes, as a 90 degree hybrid does for
// p = +1 or -1; what the modes send back in any other combination goes to
// the network's other port (the hybrid's isolated port), which is matched.
// The two-port of the programs is the 4-port seen through those two
// networks.
#pragma once

#include <array>
#include <complex>

#include "patch/kernel.h"

namespace patch {

// The weights of the polarization network of p on modes 1 and 2:
// (1, j p) / sqrt(2), with sqrt(2) as the perimeter currents take it.
std::array<std::complex<double>, 2> polarization_weights(float p);

// The admittance matrix of the two-port of the pair, Y11, Y21, Y12, Y22,
// from the mutual admittances M of the modes (ModeMutuals) and the self
// conductance G of each mode, for a polarization p /= 0. With
// m = M / G, the 4-port's scattering matrix with every port referred to G
// is S = 2 (2 I + [[0, m^T], [m, 0]])^-1 - I; the networks give the
// two-port S'ij = w^T Sij w (Sij its 2 x 2 blocks), and Y = G (I - S')
// (I + S')^-1. A passive 4-port gives abs(S'21) <= (1 + p^2) / 2, so no
// coupling above 0 dB for abs(p) <= 1. Far apart Y21 = G w^T m w + O(m^3)
// and Y11 = G + O(m^2): the single reaction of the polarized currents.
Y2x2 polarized_two_port(const ModeMutuals& M, float G, float p);

}  // namespace patch
