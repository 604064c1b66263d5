// An array of patches with a polarization p /= 0. Each patch then carries
// both of its linear modes, so N patches are a 2N-port: port 2m + a is mode
// a + 1 of element m (numbered from 0), every port loaded by the self
// conductance G of its mode. Each element is fed through the network of a
// pair (patch/polarization.h): the weights w = (1, j p) / sqrt(2) on its two
// modes, as a 90 degree hybrid, its other port matched. The array's N x N
// admittance matrix is the 2N-port seen at the N feeds.
//
// With Y the 2N-port's admittance matrix (G on the diagonal, nothing
// between the two modes of one patch, the blocks of the modes' mutual
// admittances elsewhere), A = (Y + G I) / G = 2 I + m, m = the mutual
// blocks / G, and W the 2N x N matrix that holds w in rows 2n, 2n + 1 of
// column n:
//   S  = 2 A^-1 - I                          every mode port referred to G,
//   S' = W^T S W = 2 W^T A^-1 W - (w^T w) I  the feeds, S'mn = w^T Smn w,
//   Y' = G (I - S')(I + S')^-1 = G (2 (I + S')^-1 - I).
// Two elements give the pair's two-port of polarized_two_port. A passive
// 2N-port gives ||S'|| <= ||W||^2 = (1 + p^2) / 2: for abs(p) <= 1 the
// array is passive, and Y' has no negative Hermitian part.
#pragma once

#include <complex>
#include <vector>

namespace array {

// Y' (S, row-major, exactly symmetric) of the 2N x 2N admittance matrix Y
// of the modes (row-major, exactly symmetric, as fill_modes gives it), for
// the self conductance G and the polarization p, formed in double precision
// on `threads` LAPACK threads: one solve of the 2N-port with N right-hand
// sides, one inversion of N x N. The modes' matrix is released as soon as
// it is copied. Throws std::runtime_error when a system is singular.
std::vector<std::complex<float>> reduce_modes(std::vector<std::complex<float>>&& modes, int N,
                                              float G, float p, int threads);

}  // namespace array
