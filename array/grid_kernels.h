// The convolution kernels of a grid's product (private to the array
// library): the term at every lattice offset (di, dj), in double precision,
// 0 where no pair of the grid has that offset, for each parity of the
// target row where the rows are shifted.
#pragma once

#include <complex>
#include <memory>
#include <vector>

#include "array/element.h"
#include "array/grid_product.h"
#include "array/layout.h"

namespace array {

struct GridKernels {
  int nx = 0, ny = 0;
  // 1 kernel when the rows are not shifted; else 2: kernel q for the
  // target rows j with j % 2 == q.
  int count = 1;
  // Kernel q at (di + nx - 1) + (2 nx - 1) (dj + ny - 1).
  std::vector<zcplx> k[2];
  int width() const { return 2 * nx - 1; }
  int of_row(int jm) const { return count == 1 ? 0 : (jm & 1); }
};

GridKernels grid_kernels(const Layout& l, const std::vector<cplx>& table);

// The FFT product of the kernels; null in a build without FFTW.
std::unique_ptr<GridProduct> fft_product(GridKernels kernels);

}  // namespace array
