// The product of a grid's matrix with excitations, without the matrix.
//
// On a grid the term of (m, n) depends only on the lattice offset of the
// two elements (Layout::lattice_index), so sum_n M_mn x_n for every m is a
// two-dimensional convolution of the offset table with the excitation.
// Two ways to form it, to the rounding of double precision alike:
// - the direct sum over the distinct offsets, N^2 products an excitation,
//   which needs nothing but the table;
// - a product of spectra by FFT (FFTW, Debian's libfftw3-dev), of order
//   N log N an excitation, where the build has FFTW.
// On a triangular lattice (a row offset) the offsets of a row pair depend
// on the rows' parities as well: the odd and even target rows are each a
// convolution of their own.
//
// Excitations and products are blocks of N values, element i + nx j at
// i + nx j; each excitation is computed whole on one thread, so the
// numbers do not depend on the count of threads.
#pragma once

#include <complex>
#include <memory>
#include <vector>

#include "array/element.h"
#include "array/layout.h"
#include "core/scheduler.h"

namespace array {

using zcplx = std::complex<double>;

class GridProduct {
 public:
  virtual ~GridProduct() = default;
  // y[c N + m] = sum_n M_mn x[c N + n] for c < count.
  virtual void apply(const zcplx* x, zcplx* y, int count, core::Scheduler& threads) const = 0;
};

enum class ProductKind { DIRECT, FFT };

// True when the build has the FFT path.
bool fft_available();

// The product of the grid `l` from its offset table (array::offset_table:
// indexed by Layout::lattice_index, NaN where no pair has the offset).
// std::invalid_argument for a list of positions, or for FFT in a build
// without it.
std::unique_ptr<GridProduct> grid_product(ProductKind kind, const Layout& l,
                                          const std::vector<cplx>& table);

}  // namespace array
