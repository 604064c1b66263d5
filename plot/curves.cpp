// Spline-smoothed traces. The coefficient arrays and the working set have a
// fixed capacity and live for the whole run, so drawing a trace obtains no
// memory.

#include "plot/curves.h"

#include <algorithm>
#include <array>
#include <string>

#include "io/io.h"
#include "plot/device.h"
#include "plot/state.h"

namespace plot {

namespace {

template <int Capacity>
struct SplineSet {
  std::array<float, Capacity> x, y, b, c, d;
};

// The data as splined (taken in increasing order) and the points actually
// drawn: the data itself, or its resampling when it would draw too many.
SplineSet<SPLINE_CAPACITY> data_set;
SplineSet<DRAWN_CAPACITY> work_set;

enum class Order { increasing, decreasing, neither };

Order order_of(const float* X, int N) {
  bool up = true, down = true;
  for (int i = 1; i < N && (up || down); ++i) {
    if (!(X[i] > X[i - 1])) up = false;
    if (!(X[i] < X[i - 1])) down = false;
  }
  if (up) return Order::increasing;
  if (down) return Order::decreasing;
  return Order::neither;
}

}  // namespace

void SPLINP(const float* X, const float* Y, int N, float* B, float* C, float* D) {
  if (N <= 0) return;
  B[0] = 0;
  D[0] = 0;
  if (N == 1) {
    C[0] = 0;
    return;
  }
  // Tridiagonal system for the knot slopes: diagonal D, off-diagonal C,
  // right-hand side B; first and last rows are the natural end conditions.
  for (int i = 0; i < N - 1; ++i) {
    C[i] = 1.0f / (X[i + 1] - X[i]);
    B[i + 1] = 3.0f * (Y[i + 1] - Y[i]) * (C[i] * C[i]);
    D[i + 1] = 2.0f * C[i];
    B[i] = B[i] + B[i + 1];
    D[i] = D[i] + D[i + 1];
  }
  for (int i = 1; i < N; ++i) {
    const float f = C[i - 1] / D[i - 1];
    D[i] = D[i] - f * C[i - 1];
    B[i] = B[i] - f * B[i - 1];
  }
  B[N - 1] = B[N - 1] / D[N - 1];
  for (int i = N - 2; i >= 0; --i) B[i] = (B[i] - C[i] * B[i + 1]) / D[i];
  // Slopes to the cubic's second- and third-order coefficients.
  for (int i = 0; i < N - 1; ++i) {
    const float s = (Y[i + 1] - Y[i]) * C[i];
    D[i] = (C[i] * C[i]) * (B[i] - 2.0f * s + B[i + 1]);
    C[i] = C[i] * (3.0f * s - B[i + 1] - 2.0f * B[i]);
  }
  C[N - 1] = 0;
  D[N - 1] = 0;
}

float SPEVP(const float* X, const float* Y, const float* B, const float* C, const float* D, int N,
            float U, float& DERIV) {
  int low = 0, high = N - 1;
  while (high > low + 1) {
    const int mid = (low + high) / 2;
    const float diff = U - X[mid];
    if (diff > 0) {
      low = mid;
    } else if (diff == 0) {
      low = mid;
      break;
    } else {
      high = mid;
    }
  }
  const float t = U - X[low];
  DERIV = (3.0f * D[low] * t + 2.0f * C[low]) * t + B[low];
  return ((D[low] * t + C[low]) * t + B[low]) * t + Y[low];
}

float PLIMIT(float V, float START, float STOP, float SCALE) {
  float r = V;
  if (SCALE > 0) {
    if (V < START) r = START;
    if (V > STOP) r = STOP;
  } else {
    if (V > START) r = START;
    if (V < STOP) r = STOP;
  }
  return r;
}

void RAPLC(const float* X, const float* Y, int N, float XSTART, float YSTART, float XSTOP,
           float YSTOP, int NSTEP, int NPAT) {
  if (N > SPLINE_CAPACITY) {
    throw io::Error("curve of " + std::to_string(N) + " points: a trace takes at most " +
                    std::to_string(SPLINE_CAPACITY) + " points");
  }
  PLOTIF.XPERU = (PLOTIF.XFRMAX - PLOTIF.XFRMIN) / (XSTOP - XSTART);
  PLOTIF.YPERU = (PLOTIF.YFRMAX - PLOTIF.YFRMIN) / (YSTOP - YSTART);
  PLOTIF.XAXMIN = XSTART;
  PLOTIF.YAXMIN = YSTART;
  // An empty sweep leaves the page without a curve; a pattern below 1 draws
  // nothing at all.
  if (N <= 0 || NPAT < 1) return;

  const float xperu = PLOTIF.XPERU, yperu = PLOTIF.YPERU;
  auto move = [&](int iud, float u, float v) {
    u = PLIMIT(u, XSTART, XSTOP, xperu);
    v = PLIMIT(v, YSTART, YSTOP, yperu);
    const float px = (u - XSTART) * xperu + PLOTIF.XFRMIN;
    const float py = (v - YSTART) * yperu + PLOTIF.YFRMIN;
    if (NPAT > 1) {
      MOVEPP(iud, px, py, NPAT);
    } else {
      MOVEAP(iud, px, py);
    }
  };

  // A downward sweep is splined from its lower end.
  const Order order = order_of(X, N);
  float* x = data_set.x.data();
  float* y = data_set.y.data();
  for (int i = 0; i < N; ++i) {
    const int k = order == Order::decreasing ? N - 1 - i : i;
    x[i] = X[k];
    y[i] = Y[k];
  }

  move(-1, x[0], y[0]);
  const long long per_interval = static_cast<long long>(NSTEP) + 1;
  if (per_interval < 1 || N == 1) return;
  const bool resample = static_cast<long long>(N) * per_interval > DRAWN_CAPACITY;

  if (order == Order::neither) {
    // No spline through repeated or unordered abscissae: straight segments
    // through the points as they come, subdivided like a spline trace unless
    // that would draw too many points.
    const long long steps = resample ? 1 : per_interval;
    const float fsteps = static_cast<float>(steps);
    for (int i = 1; i < N; ++i) {
      const float hx = (x[i] - x[i - 1]) / fsteps;
      const float hy = (y[i] - y[i - 1]) / fsteps;
      for (long long j = 1; j < steps; ++j) {
        const float fj = static_cast<float>(j);
        move(1, x[i - 1] + fj * hx, y[i - 1] + fj * hy);
      }
      move(1, x[i], y[i]);
    }
    return;
  }

  float* b = data_set.b.data();
  float* c = data_set.c.data();
  float* d = data_set.d.data();
  SPLINP(x, y, N, b, c, d);

  const float* wx = x;
  const float* wy = y;
  const float* wb = b;
  const float* wc = c;
  const float* wd = d;
  int m = N;
  if (resample) {
    const float a = std::min(x[0], x[N - 1]);
    const float e = std::max(x[0], x[N - 1]);
    m = static_cast<int>((DRAWN_CAPACITY - 1) / per_interval + 1);
    const float step = (e - a) / 7000.0f * static_cast<float>(per_interval);
    float slope = 0;
    for (int i = 0; i < m; ++i) {
      work_set.x[static_cast<std::size_t>(i)] = a + static_cast<float>(i) * step;
      work_set.y[static_cast<std::size_t>(i)] =
          SPEVP(x, y, b, c, d, N, work_set.x[static_cast<std::size_t>(i)], slope);
    }
    SPLINP(work_set.x.data(), work_set.y.data(), m, work_set.b.data(), work_set.c.data(),
           work_set.d.data());
    wx = work_set.x.data();
    wy = work_set.y.data();
    wb = work_set.b.data();
    wc = work_set.c.data();
    wd = work_set.d.data();
  }

  const float fper = static_cast<float>(per_interval);
  float slope = 0;
  for (int i = 1; i < m; ++i) {
    const float h = (wx[i] - wx[i - 1]) / fper;
    for (long long j = 1; j <= per_interval; ++j) {
      const float u = wx[i - 1] + static_cast<float>(j) * h;
      move(1, u, SPEVP(wx, wy, wb, wc, wd, m, u, slope));
    }
  }
}

}  // namespace plot
