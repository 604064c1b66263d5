// Frame, grid lines, axis ticks and tick labels. Positions follow the page
// mapping of PLOTIF: page x = (value - XAXMIN) * XPERU + XFRMIN, likewise y.

#include "plot/axes.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "io/io.h"
#include "plot/device.h"
#include "plot/numbh.h"
#include "plot/state.h"

namespace plot {

namespace {

// Integer part (towards zero) of v, or `fallback` when v is not finite or
// does not fit an int.
int whole_or(float v, int fallback) {
  if (!(std::fabs(v) < 2147483648.0f)) return fallback;
  return static_cast<int>(v);
}

// 10 to the power e in single precision, by repeated multiplication.
float power_of_ten(int e) {
  float p = 1.0f;
  for (int i = 0; i < std::abs(e); ++i) p *= 10.0f;
  return e < 0 ? 1.0f / p : p;
}

// Minor divisions of one major interval, from the increment's leading
// digits: 1 and 1.5 give 10, 2 gives 4, 2.5 gives 5, 3 gives 6, 3.5 gives 7,
// 4 to 9 their integer part. Only called for a finite, non-zero increment.
int minor_divisions(float inc) {
  const float mag = std::fabs(inc);
  const float l = std::log10(mag);
  int e = whole_or(l, 0);
  if (l < 0) e = e - 1;
  float m = mag;
  if (e != 0) m = m / power_of_ten(e);
  int n = whole_or(m + 0.01f, 10);
  if (n <= 1) n = 10;
  if (n < 4) n = whole_or(2.0f * m + 0.01f, 10);
  return std::max(n, 1);
}

struct Point {
  float x, y;
};

// Ticks of one axis. `at(offset, length)` gives the page point of a tick at
// `offset` inches from the axis start and `length` inches into the frame.
// Like the grid lines, the ticks stop at a limit: the start and
// TICK_INCREMENT_LIMIT increments after it, with the minor ticks between
// them. False when the limit cut the axis short.
template <class At>
bool axis_ticks(float start, float inc, float stop, float perunit, At at) {
  const int due = whole_or((stop - start) / inc + 1.1f, 0);
  const int count = std::min(due, TICK_INCREMENT_LIMIT + 1);
  bool drawn = false;
  float last = 0;
  for (int i = 1; i <= count; ++i) {
    last = static_cast<float>(i - 1) * inc * perunit;
    auto [x0, y0] = at(last, 0.0f);
    auto [x1, y1] = at(last, 0.2f);
    MOVEAP(-1, x0, y0);
    MOVEAP(1, x1, y1);
    drawn = true;
  }
  if (count >= 2) {
    const int n = minor_divisions(inc);
    const long long minors = static_cast<long long>(count - 1) * n + 1;
    for (long long i = 1; i <= minors; ++i) {
      if ((i - 1) % n == 0) continue;  // a major tick stands there
      last = (static_cast<float>(i - 1) * inc / static_cast<float>(n)) * perunit;
      auto [x0, y0] = at(last, 0.0f);
      auto [x1, y1] = at(last, 0.1f);
      MOVEAP(-1, x0, y0);
      MOVEAP(1, x1, y1);
    }
  }
  if (drawn) {
    auto [x, y] = at(last, 0.0f);
    MOVEAP(-1, x, y);
  }
  return due == count;
}

// Integer columns of an axis's labels: one more than the larger decimal
// exponent of its two ends, none for a negative count.
int label_digits(float end1, float end2) {
  auto exponent = [](float v) {
    const float mag = std::fabs(v);
    return mag > 1.0e-6f ? whole_or(std::log10(mag), 0) : 0;
  };
  return std::max(std::max(exponent(end1), exponent(end2)) + 1, 0);
}

// Decimals of an axis's labels. A zero increment asks for unlimited
// decimals; NUMBH shows at most five anyway, and the cap keeps the rounding
// nudge a normal single-precision number.
int label_decimals(float inc) {
  const float q = 1.4f - std::log10(std::fabs(inc));
  if (std::isnan(q)) return 0;
  if (!(q < 30.0f)) return 30;
  return std::max(whole_or(q, 0), 0);
}

// Labels run on while the step count stays below 10010/9999 of the range.
bool past_axis_end(int k, float inc, float range) {
  return static_cast<float>(k) * inc / range * 9999.0f >= 10010.0f;
}

// The labelled number, moved away from zero by half a unit of the decimal
// after the last one shown, so that cutting the decimals does not lose one.
float label_number(float value, float mult, int decimals) {
  const float nudge = power_of_ten(-(decimals + 1));
  const float v = value * mult;
  return v >= 0 ? v + nudge : v - nudge;
}

void tick_label(const NumbhText& txt, int cells) {
  label_record(std::string_view(txt.data(), static_cast<std::size_t>(2 * cells)));
  end_label_free();
}

// Grid lines of one direction at start + k * inc, k = 1, 2, ..., while they
// lie within the stop (for ever with a zero increment); `line` draws one at
// its page coordinate. False when the line limit cut the grid short.
template <class Line>
bool grid_lines(float start, float inc, float stop, float axmin, float perunit, float frmin,
                Line line) {
  for (int k = 1;;) {
    const float v = start + static_cast<float>(k) * inc;
    const bool due = inc > 0 ? v <= stop : (inc < 0 ? v >= stop : true);
    if (!due) return true;
    line((v - axmin) * perunit + frmin);
    ++k;
    if (k > GRID_LINE_LIMIT) {
      io::write_free(io::CONSOLE, "Grid Error: more than 100 lines");
      return false;
    }
  }
}

// Tick labels of one axis from step `first` on; `place(value, cells)` gives
// the pen position of a label. False when the label limit stopped them.
template <class Place>
bool axis_labels(int first, float inc, float start, float stop, float mult, Place place) {
  const float range = stop - start;
  const int digits = label_digits(start * mult, stop * mult);
  const int decimals = label_decimals(inc * mult);
  NumbhText txt{};
  int cells = 0;
  for (int k = first;;) {
    if (past_axis_end(k, inc, range)) return true;
    const float value = start + static_cast<float>(k) * inc;
    NUMBH(label_number(value, mult, decimals), txt, digits, decimals, cells);
    const Point at = place(value, cells);
    MOVEAP(-1, at.x, at.y);
    tick_label(txt, cells);
    ++k;
    if (k >= AXIS_LABEL_LIMIT + 1) return false;
  }
}

}  // namespace

void GRIDL(float XINC, float YINC, float XSTART, float YSTART, float XSTOP, float YSTOP, int NPAT) {
  const PlotIf& p = PLOTIF;
  const float left = (XSTART - p.XAXMIN) * p.XPERU + p.XFRMIN;
  const float right = (XSTOP - p.XAXMIN) * p.XPERU + p.XFRMIN;
  const float bottom = (YSTART - p.YAXMIN) * p.YPERU + p.YFRMIN;
  const float top = (YSTOP - p.YAXMIN) * p.YPERU + p.YFRMIN;

  MOVEAP(-1, left, bottom);
  MOVEAP(1, right, bottom);
  MOVEAP(1, right, top);
  MOVEAP(1, left, top);
  MOVEAP(1, left, bottom);

  const bool complete = grid_lines(XSTART, XINC, XSTOP, p.XAXMIN, p.XPERU, p.XFRMIN, [&](float x) {
    MOVEPP(-1, x, top, NPAT);
    MOVEPP(1, x, bottom, NPAT);
  });
  if (!complete) return;
  bool drawn = false;
  float last = 0;
  if (!grid_lines(YSTART, YINC, YSTOP, p.YAXMIN, p.YPERU, p.YFRMIN, [&](float y) {
        MOVEPP(-1, right, y, NPAT);
        MOVEPP(1, left, y, NPAT);
        drawn = true;
        last = y;
      })) {
    return;
  }
  if (drawn) MOVEAP(-1, right, last);
}

void XSCALE(float XSTART, float XINC, float XSTOP) {
  const PlotIf& p = PLOTIF;
  MOVEAP(-1, p.XFRMIN, p.YFRMIN);
  MOVEAP(1, p.XFRMAX, p.YFRMIN);
  if (!axis_ticks(XSTART, XINC, XSTOP, p.XPERU, [&](float offset, float length) {
        return Point{p.XFRMIN + offset, p.YFRMIN + length};
      })) {
    io::write_free(io::CONSOLE, "Tick Error: more than 100 increments on the X axis");
  }
}

void YSCALE(float YSTART, float YINC, float YSTOP) {
  const PlotIf& p = PLOTIF;
  MOVEAP(-1, p.XFRMIN, p.YFRMAX);
  MOVEAP(1, p.XFRMIN, p.YFRMIN);
  if (!axis_ticks(YSTART, YINC, YSTOP, p.YPERU, [&](float offset, float length) {
        return Point{p.XFRMIN + length, p.YFRMIN + offset};
      })) {
    io::write_free(io::CONSOLE, "Tick Error: more than 100 increments on the Y axis");
  }
}

void GRDLB(float XLINC, float YLINC, float XSTART, float YSTART, float XSTOP, float YSTOP,
           float XMULT, float YMULT) {
  const PlotIf& p = PLOTIF;
  if (p.LUPLOT != io::PLOT_FILE) return;

  // Centred on the tick, one and a bit character heights below the axis.
  const bool x_done = axis_labels(0, XLINC, XSTART, XSTOP, XMULT, [&](float value, int cells) {
    return Point{(value - p.XAXMIN) * p.XPERU + p.XFRMIN - static_cast<float>(cells) * p.CHWID,
                 p.YFRMIN - 1.1f * p.CHHGT};
  });
  if (!x_done) {
    io::write_free(io::CONSOLE, "Number of X-axis labels exceeds 100");
    return;
  }

  free_record("DI0.,1.");
  // Reading upwards left of the axis; the X axis's first label already marks
  // the corner.
  const bool y_done = axis_labels(1, YLINC, YSTART, YSTOP, YMULT, [&](float value, int cells) {
    return Point{p.XFRMIN - 0.3f * p.CHHGT, (value - p.YAXMIN) * p.YPERU + p.YFRMIN -
                                                static_cast<float>(cells) * p.CHWID +
                                                p.CHWID / 2.0f};
  });
  free_record("DI1.,0.");
  if (!y_done) {
    io::write_free(io::CONSOLE, "Number of Y-axis labels exceeds 100");
    return;
  }
  int up = -1, sel = 1, ox = 0, oy = 0;
  SPLOT(1, up, sel, ox, oy);
}

void GRAF(float XSTART, float XINC, float XSTOP, float YSTART, float YINC, float YSTOP, int IAXES,
          float XMULT, float YMULT) {
  PlotIf& p = PLOTIF;
  p.XAXMIN = XSTART;
  p.YAXMIN = YSTART;
  p.XPERU = (p.XFRMAX - p.XFRMIN) / (XSTOP - XSTART);
  p.YPERU = (p.YFRMAX - p.YFRMIN) / (YSTOP - YSTART);
  if (IAXES == 1) {
    XSCALE(XSTART, XINC, XSTOP);
    YSCALE(YSTART, YINC, YSTOP);
  }
  if (p.LUPLOT == io::PLOT_FILE) GRDLB(XINC, YINC, XSTART, YSTART, XSTOP, YSTOP, XMULT, YMULT);
}

}  // namespace plot
