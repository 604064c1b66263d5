// The grid's product by FFT (FFTW), where the build has it.
//
// A kernel of offsets -(n - 1) .. n - 1 along an axis and an excitation of
// n elements make a linear convolution whose outputs 0 .. n - 1 are those
// of a circular one of any length P >= 2 n - 1, the kernel's negative
// offsets wrapped to the end. Plans are made with FFTW_ESTIMATE, which
// measures nothing, so the same sizes always get the same plan and the
// same bits; FFTW's planner is not thread-safe, so plans are made and
// destroyed under one lock, and executed on each excitation's own buffer.
#include "array/grid_kernels.h"

#if MC_FFTW

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace array {

namespace {

std::mutex planner_mutex;

// The smallest length >= n of factors 2, 3, 5 and 7, which FFTW does fast.
int fast_length(int n) {
  for (int m = n;; ++m) {
    int r = m;
    for (int f : {2, 3, 5, 7}) {
      while (r % f == 0) r /= f;
    }
    if (r == 1) return m;
  }
}

// Q x P complex values, rows along y, as FFTW aligns them.
struct Buffer {
  explicit Buffer(std::size_t n) : p(fftw_alloc_complex(n)), size(n) {
    if (!p) throw std::bad_alloc();
  }
  ~Buffer() { fftw_free(p); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  zcplx* data() const { return reinterpret_cast<zcplx*>(p); }
  fftw_complex* p;
  std::size_t size;
};

// Excitations transformed one after the other on one thread.
constexpr int PIECE = 8;

class FftProduct : public GridProduct {
 public:
  explicit FftProduct(GridKernels g)
      : g_(std::move(g)), P_(fast_length(2 * g_.nx - 1)), Q_(fast_length(2 * g_.ny - 1)) {
    const std::size_t PQ = static_cast<std::size_t>(P_) * Q_;
    Buffer work(PQ);
    {
      std::lock_guard<std::mutex> lock(planner_mutex);
      forward_ = fftw_plan_dft_2d(Q_, P_, work.p, work.p, FFTW_FORWARD, FFTW_ESTIMATE);
      backward_ = fftw_plan_dft_2d(Q_, P_, work.p, work.p, FFTW_BACKWARD, FFTW_ESTIMATE);
    }
    for (int q = 0; q < g_.count; ++q) spectra_[q] = spectrum(g_.k[q]);
  }
  ~FftProduct() override {
    std::lock_guard<std::mutex> lock(planner_mutex);
    fftw_destroy_plan(forward_);
    fftw_destroy_plan(backward_);
  }
  FftProduct(const FftProduct&) = delete;
  FftProduct& operator=(const FftProduct&) = delete;

  // Excitations a piece of the work at a time, with one pair of buffers
  // between them: buffers made for each one pile up in the allocator's
  // arenas of the threads (50 MB more at the peak of a 100 x 100 scan).
  void apply(const zcplx* x, zcplx* y, int count, core::Scheduler& threads) const override {
    const std::size_t N = static_cast<std::size_t>(g_.nx) * g_.ny;
    const std::size_t PQ = static_cast<std::size_t>(P_) * Q_;
    threads.run((count + PIECE - 1) / PIECE, [&](int p) {
      Buffer in(PQ), out(PQ);
      for (int c = p * PIECE; c < std::min(count, (p + 1) * PIECE); ++c) {
        one(x + c * N, y + c * N, in, out);
      }
    });
  }

 private:
  // The kernel's spectrum, scaled by 1 / (P Q) for the inverse transform.
  std::vector<zcplx> spectrum(const std::vector<zcplx>& k) const {
    Buffer b(static_cast<std::size_t>(P_) * Q_);
    zcplx* d = b.data();
    std::fill(d, d + b.size, zcplx(0.0, 0.0));
    const int W = g_.width();
    for (int dj = -(g_.ny - 1); dj <= g_.ny - 1; ++dj) {
      for (int di = -(g_.nx - 1); di <= g_.nx - 1; ++di) {
        const std::size_t at = static_cast<std::size_t>((dj + Q_) % Q_) * P_ + (di + P_) % P_;
        d[at] = k[static_cast<std::size_t>(di + g_.nx - 1) +
                  static_cast<std::size_t>(W) * (dj + g_.ny - 1)];
      }
    }
    fftw_execute_dft(forward_, b.p, b.p);
    const double scale = 1.0 / (static_cast<double>(P_) * Q_);
    std::vector<zcplx> s(d, d + b.size);
    for (zcplx& v : s) v *= scale;
    return s;
  }

  void one(const zcplx* x, zcplx* y, const Buffer& in, const Buffer& out) const {
    const std::size_t PQ = in.size;
    zcplx* a = in.data();
    std::fill(a, a + PQ, zcplx(0.0, 0.0));
    for (int j = 0; j < g_.ny; ++j) {
      for (int i = 0; i < g_.nx; ++i) a[static_cast<std::size_t>(j) * P_ + i] = x[i + g_.nx * j];
    }
    fftw_execute_dft(forward_, in.p, in.p);
    for (int q = 0; q < g_.count; ++q) {
      zcplx* b = out.data();
      const zcplx* s = spectra_[q].data();
      for (std::size_t i = 0; i < PQ; ++i) {
        // Written out: the library's complex product checks for NaN.
        const double re = a[i].real() * s[i].real() - a[i].imag() * s[i].imag();
        const double im = a[i].real() * s[i].imag() + a[i].imag() * s[i].real();
        b[i] = {re, im};
      }
      fftw_execute_dft(backward_, out.p, out.p);
      for (int j = 0; j < g_.ny; ++j) {
        if (g_.of_row(j) != q) continue;
        for (int i = 0; i < g_.nx; ++i) y[i + g_.nx * j] = b[static_cast<std::size_t>(j) * P_ + i];
      }
    }
  }

  GridKernels g_;
  int P_, Q_;
  fftw_plan forward_ = nullptr, backward_ = nullptr;
  std::vector<zcplx> spectra_[2];
};

}  // namespace

bool fft_available() { return true; }

std::unique_ptr<GridProduct> fft_product(GridKernels kernels) {
  return std::make_unique<FftProduct>(std::move(kernels));
}

}  // namespace array

#else

namespace array {

bool fft_available() { return false; }

std::unique_ptr<GridProduct> fft_product(GridKernels) { return nullptr; }

}  // namespace array

#endif
