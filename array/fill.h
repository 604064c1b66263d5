// The N x N matrix of an array: Z (ohm) of dipoles or Y (S) of patches,
// row-major, entry (m, n) the term of element m against element n.
//
// The diagonal holds the self term (Z11 of each dipole at its height; G of
// a patch). Each off-diagonal pair is computed once, by the element's pair
// call at its offset, and the matrix is exactly symmetric. Pairs that the
// element's symmetries carry onto each other share one computation:
// - reciprocity: (m, n) and (n, m), that is the offsets d and -d with the
//   two heights exchanged;
// - the mirrors in x = 0 and y = 0 of the element's frame, where the element
//   has them (Element::mirrors): d = (dx, dy) is computed as (|dx|, |dy|),
//   with the lower height first.
// A pair is computed at the canonical form of its offset (those rules
// applied to its offset in the model's single-precision unit), so the
// entries of a pair are bit for bit the pair call at that offset, and two
// pairs of the same canonical offset share the computation. On a grid every
// such offset is computed once; on a list of positions once per tile of
// the matrix (TILE x TILE entries) in which it appears.
//
// The numbers do not depend on the count of threads, nor on whether the
// matrix is filled whole or block by block.
//
// Patches of a polarization p /= 0 are the exception (Element::polarized):
// their matrix is the 2N-port of the modes (fill_modes) reduced through
// every element's polarization network (array/polarized.h), so no entry is
// a pair's alone, and the matrix is formed whole only. Its pairs of modes
// share computations by translation and reciprocity, never by the mirrors.
#pragma once

#include <complex>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "array/element.h"
#include "array/layout.h"
#include "core/scheduler.h"

namespace array {

inline constexpr int TILE = 128;

// A pair in the model's unit, in canonical form.
struct PairKey {
  float dx = 0.0f, dy = 0.0f, hm = 0.0f, hn = 0.0f;
  bool operator==(const PairKey&) const = default;
};

// The canonical form of the pair of element m at the offset (dx, dy) and
// height hm from element n at height hn (model units).
PairKey canonical(const Element& e, float dx, float dy, float hm, float hn);
// The canonical pair of elements m and n of the layout.
PairKey pair_key(const Element& e, const Layout& l, int m, int n);

// A pair without a result: the matrix cannot be formed. Numbered from 0.
class FillError : public std::runtime_error {
 public:
  FillError(int m, int n, const std::string& what) : std::runtime_error(what), m(m), n(n) {}
  int m, n;
};

// How much work a fill did: the pair calls it made.
struct FillCount {
  long long pair_calls = 0;
};

// The whole matrix. The layout must be apart (check_apart). `advance` is
// called, from any thread, once for each piece of work done (of
// fill_pieces()). Throws FillError for the first pair (lowest m, then n,
// m < n) without a finite result. For polarized patches: the reduction of
// fill_modes (reduce_modes, on as many LAPACK threads as `threads` has).
std::vector<cplx> fill(const Element& e, const Layout& l, core::Scheduler& threads,
                       const std::function<void()>& advance = {}, FillCount* count = nullptr);
// The pieces of work of fill(), for a progress count.
int fill_pieces(const Element& e, const Layout& l);

// Polarized patches: the 2N x 2N admittance matrix of the linear modes,
// row-major, port 2m + a mode a + 1 of element m. The diagonal holds G, the
// two modes of one patch have no term between them, and block (m, n) is
// Element::modes at the offset r_m - r_n (or, where the canonical key is the
// reverse offset, the transpose of the modes there): exactly symmetric.
// Each canonical offset is computed once as fill() computes its pairs, with
// the same pieces of work and the same FillError. std::invalid_argument
// for an element that is not polarized.
std::vector<cplx> fill_modes(const Element& e, const Layout& l, core::Scheduler& threads,
                             const std::function<void()>& advance = {}, FillCount* count = nullptr);

// A grid at one height: the term of every lattice offset, indexed as
// Layout::lattice_index, without forming the N x N matrix (a product with
// the matrix of a large grid is a convolution with this table): the self
// term at the offset (0, 0), NaN for an index that no pair of the grid
// has, and for every other offset the bits fill() gives its pairs.
// std::invalid_argument for polarized patches, whose matrix is no
// convolution.
std::vector<cplx> offset_table(const Element& e, const Layout& l, core::Scheduler& threads);

// Rows r0 .. r1-1 and columns c0 .. c1-1 of the matrix into out, row-major
// ((r1 - r0) x (c1 - c0)), the same bits as fill() gives them; the pairs of
// the block sharing a canonical offset share one computation. Non-finite
// entries are left as they come. std::invalid_argument for polarized
// patches.
void fill_block(const Element& e, const Layout& l, int r0, int r1, int c0, int c1, cplx* out,
                core::Scheduler& threads, FillCount* count = nullptr);

}  // namespace array
