#include "array/grid_product.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "array/grid_kernels.h"

namespace array {

namespace {

// The table's index of the offset (di, dj) whose rows' shifts differ by s,
// as Layout::lattice_index numbers it.
int lattice_index(const Layout& l, int di, int dj, int s) {
  return (((di + l.nx() - 1) * (2 * l.ny() - 1)) + (dj + l.ny() - 1)) * 3 + s + 1;
}

bool finite(cplx z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// True when the odd rows are shifted along x.
bool shifted_rows(const Layout& l) {
  double dx = 0.0, dy = 0.0;
  return l.ny() > 1 && l.lattice_offset(lattice_index(l, 0, 1, 1), dx, dy) && dx != 0.0;
}

// True when a target row j (of parity q; any row for q < 0) has a
// source row j - dj on the grid.
bool rows_meet(int ny, int dj, int q) {
  for (int j = std::max(0, dj); j < std::min(ny, ny + dj); ++j) {
    if (q < 0 || (j & 1) == q) return true;
  }
  return false;
}

[[noreturn]] void no_result(int di, int dj) {
  throw std::invalid_argument("the pairs " + std::to_string(di) + " columns and " +
                              std::to_string(dj) +
                              " rows apart have no result: the element's model cannot "
                              "integrate them");
}

// The direct sum: each target row of each excitation, whole on one
// thread, as a sum over the source rows of one-dimensional correlations
// with the kernel's row of that row difference. Real arithmetic in split
// arrays, so that the loops vectorise.
class DirectProduct : public GridProduct {
 public:
  explicit DirectProduct(const GridKernels& g) : nx_(g.nx), ny_(g.ny), g_(g) {
    for (int q = 0; q < g.count; ++q) {
      re_[q].resize(g.k[q].size());
      im_[q].resize(g.k[q].size());
      for (std::size_t i = 0; i < g.k[q].size(); ++i) {
        re_[q][i] = g.k[q][i].real();
        im_[q][i] = g.k[q][i].imag();
      }
    }
  }

  void apply(const zcplx* x, zcplx* y, int count, core::Scheduler& threads) const override {
    const int N = nx_ * ny_;
    threads.run(count * ny_, [&](int t) {
      const int c = t / ny_, jm = t % ny_;
      row(x + static_cast<std::size_t>(c) * N, jm, y + static_cast<std::size_t>(c) * N + jm * nx_);
    });
  }

 private:
  void row(const zcplx* x, int jm, zcplx* out) const {
    const int W = 2 * nx_ - 1;
    const int q = g_.of_row(jm);
    std::vector<double> xr(nx_), xi(nx_), ar(nx_, 0.0), ai(nx_, 0.0);
    for (int jn = 0; jn < ny_; ++jn) {
      for (int i = 0; i < nx_; ++i) {
        xr[i] = x[i + nx_ * jn].real();
        xi[i] = x[i + nx_ * jn].imag();
      }
      // kr[im - in + nx - 1] is the term at di = im - in.
      const double* kr = re_[q].data() + static_cast<std::size_t>(jm - jn + ny_ - 1) * W;
      const double* ki = im_[q].data() + static_cast<std::size_t>(jm - jn + ny_ - 1) * W;
      // Source by source, each added to every target of the row: the
      // inner loop has no chain of sums from one step to the next.
      for (int in = 0; in < nx_; ++in) {
        const double* r = kr + nx_ - 1 - in;
        const double* s = ki + nx_ - 1 - in;
        const double a = xr[in], b = xi[in];
        for (int im = 0; im < nx_; ++im) {
          ar[im] += r[im] * a - s[im] * b;
          ai[im] += r[im] * b + s[im] * a;
        }
      }
    }
    for (int i = 0; i < nx_; ++i) out[i] = {ar[i], ai[i]};
  }

  int nx_, ny_;
  GridKernels g_;
  std::vector<double> re_[2], im_[2];
};

}  // namespace

GridKernels grid_kernels(const Layout& l, const std::vector<cplx>& table) {
  GridKernels g;
  g.nx = l.nx();
  g.ny = l.ny();
  const bool shifted = shifted_rows(l);
  g.count = shifted ? 2 : 1;
  const int W = g.width(), H = 2 * g.ny - 1;
  auto raw = [&](int di, int dj, int s) {
    return table.at(static_cast<std::size_t>(lattice_index(l, di, dj, s)));
  };
  for (int q = 0; q < g.count; ++q) {
    g.k[q].assign(static_cast<std::size_t>(W) * H, zcplx(0.0, 0.0));
    for (int dj = -(g.ny - 1); dj <= g.ny - 1; ++dj) {
      for (int di = -(g.nx - 1); di <= g.nx - 1; ++di) {
        cplx v;
        if (dj % 2 == 0) {
          v = raw(di, dj, 0);
        } else if (shifted) {
          // An odd target row has its sources of an odd row difference on
          // the even rows, one shift behind: s = +1; an even one, s = -1.
          v = raw(di, dj, q == 1 ? 1 : -1);
        } else {
          // Unshifted rows: either difference of shifts is the same offset.
          v = finite(raw(di, dj, 1)) ? raw(di, dj, 1) : raw(di, dj, -1);
        }
        if (!finite(v)) {
          // Offsets no pair has stay 0; one that pairs have is a failure.
          if (rows_meet(g.ny, dj, shifted ? q : -1)) no_result(di, dj);
          continue;
        }
        g.k[q][static_cast<std::size_t>(di + g.nx - 1) +
               static_cast<std::size_t>(W) * (dj + g.ny - 1)] = {v.real(), v.imag()};
      }
    }
  }
  return g;
}

std::unique_ptr<GridProduct> grid_product(ProductKind kind, const Layout& l,
                                          const std::vector<cplx>& table) {
  if (!l.is_grid()) throw std::invalid_argument("a product without the matrix needs a grid");
  if (table.size() != static_cast<std::size_t>(l.lattice_offsets())) {
    throw std::invalid_argument("the offset table is not the grid's");
  }
  GridKernels g = grid_kernels(l, table);
  if (kind == ProductKind::DIRECT) return std::make_unique<DirectProduct>(g);
  std::unique_ptr<GridProduct> fft = fft_product(std::move(g));
  if (!fft) throw std::invalid_argument("this build has no FFT (FFTW): use the direct sum");
  return fft;
}

}  // namespace array
