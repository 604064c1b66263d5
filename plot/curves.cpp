// Spline-smoothed traces. The coefficient arrays and the working set have a
// fixed capacity and are made once by the caller (CurveWork), so drawing a
// trace obtains no memory.

#include "plot/curves.h"

#include <algorithm>
#include <array>
#include <string>

#include "io/io.h"
#include "plot/device.h"
#include "plot/state.h"

namespace plot {

namespace {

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

namespace {

// Moves of the trace's pen to data values, kept inside the axes and mapped
// onto the page.
struct TracePen {
  float xstart, ystart, xstop, ystop;
  float xperu, yperu;
  int npat;

  void move(int iud, float u, float v) const {
    u = PLIMIT(u, xstart, xstop, xperu);
    v = PLIMIT(v, ystart, ystop, yperu);
    const float px = (u - xstart) * xperu + PLOTIF.XFRMIN;
    const float py = (v - ystart) * yperu + PLOTIF.YFRMIN;
    if (npat > 1) {
      MOVEPP(iud, px, py, npat);
    } else {
      MOVEAP(iud, px, py);
    }
  }
};

// The data into w.data in increasing order of abscissa: a downward sweep
// is splined from its lower end.
Order take_data(CurveWork& w, const float* X, const float* Y, int N) {
  const Order order = order_of(X, N);
  for (int i = 0; i < N; ++i) {
    const int k = order == Order::decreasing ? N - 1 - i : i;
    w.data.x[static_cast<std::size_t>(i)] = X[k];
    w.data.y[static_cast<std::size_t>(i)] = Y[k];
  }
  return order;
}

// No spline through repeated or unordered abscissae: straight segments
// through the points as they come, subdivided like a spline trace unless
// that would draw too many points.
void draw_segments(const TracePen& pen, const float* x, const float* y, int N,
                   long long per_interval, bool resample) {
  const long long steps = resample ? 1 : per_interval;
  const float fsteps = static_cast<float>(steps);
  for (int i = 1; i < N; ++i) {
    const float hx = (x[i] - x[i - 1]) / fsteps;
    const float hy = (y[i] - y[i - 1]) / fsteps;
    for (long long j = 1; j < steps; ++j) {
      const float fj = static_cast<float>(j);
      pen.move(1, x[i - 1] + fj * hx, y[i - 1] + fj * hy);
    }
    pen.move(1, x[i], y[i]);
  }
}

// The spline of w.data (N knots) at equally spaced points, few enough to
// draw, into w.drawn with a spline of their own. Returns their count.
int resample(CurveWork& w, int N, long long per_interval) {
  const SplineArrays& s = w.data;
  const float a = std::min(s.x[0], s.x[static_cast<std::size_t>(N - 1)]);
  const float e = std::max(s.x[0], s.x[static_cast<std::size_t>(N - 1)]);
  const int m = static_cast<int>((DRAWN_CAPACITY - 1) / per_interval + 1);
  const float step = (e - a) / 7000.0f * static_cast<float>(per_interval);
  float slope = 0;
  SplineArrays& r = w.drawn;
  for (int i = 0; i < m; ++i) {
    const auto k = static_cast<std::size_t>(i);
    r.x[k] = a + static_cast<float>(i) * step;
    r.y[k] = SPEVP(s.x.data(), s.y.data(), s.b.data(), s.c.data(), s.d.data(), N, r.x[k], slope);
  }
  SPLINP(r.x.data(), r.y.data(), m, r.b.data(), r.c.data(), r.d.data());
  return m;
}

// The spline s of m knots, per_interval steps from each knot to the next.
void draw_spline(const TracePen& pen, const SplineArrays& s, int m, long long per_interval) {
  const float fper = static_cast<float>(per_interval);
  float slope = 0;
  for (int i = 1; i < m; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const float h = (s.x[k] - s.x[k - 1]) / fper;
    for (long long j = 1; j <= per_interval; ++j) {
      const float u = s.x[k - 1] + static_cast<float>(j) * h;
      pen.move(1, u,
               SPEVP(s.x.data(), s.y.data(), s.b.data(), s.c.data(), s.d.data(), m, u, slope));
    }
  }
}

}  // namespace

SplineArrays::SplineArrays(int capacity) {
  const auto n = static_cast<std::size_t>(capacity);
  for (std::vector<float>* v : {&x, &y, &b, &c, &d}) v->assign(n, 0.0f);
}

void RAPLC(CurveWork& W, const float* X, const float* Y, int N, float XSTART, float YSTART,
           float XSTOP, float YSTOP, int NSTEP, int NPAT) {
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

  const TracePen pen{XSTART, YSTART, XSTOP, YSTOP, PLOTIF.XPERU, PLOTIF.YPERU, NPAT};
  const Order order = take_data(W, X, Y, N);
  SplineArrays& s = W.data;
  pen.move(-1, s.x[0], s.y[0]);
  const long long per_interval = static_cast<long long>(NSTEP) + 1;
  if (per_interval < 1 || N == 1) return;
  const bool resampled = static_cast<long long>(N) * per_interval > DRAWN_CAPACITY;
  if (order == Order::neither) {
    draw_segments(pen, s.x.data(), s.y.data(), N, per_interval, resampled);
    return;
  }
  SPLINP(s.x.data(), s.y.data(), N, s.b.data(), s.c.data(), s.d.data());
  if (resampled) {
    draw_spline(pen, W.drawn, resample(W, N, per_interval), per_interval);
  } else {
    draw_spline(pen, s, N, per_interval);
  }
}

}  // namespace plot
