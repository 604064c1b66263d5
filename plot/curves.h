// One trace of a rectangular plot: a natural cubic spline through the data,
// drawn in equal steps between the data points and kept inside the frame.
#pragma once

#include <vector>

namespace plot {

// Largest number of data points a trace can take.
inline constexpr int SPLINE_CAPACITY = 32768;
// Largest number of points drawn per trace (the data is resampled above it).
inline constexpr int DRAWN_CAPACITY = 7001;

// A spline's knots and coefficients, for up to the size it was made with.
struct SplineArrays {
  explicit SplineArrays(int capacity);
  std::vector<float> x, y, b, c, d;
};

// The working arrays of RAPLC: the data as splined (taken in increasing
// order) and the points actually drawn, the data itself or its resampling
// when it would draw too many. They are large, so a plot dialogue makes
// them once and hands them to every trace of its run: drawing a trace
// obtains no memory.
struct CurveWork {
  SplineArrays data{SPLINE_CAPACITY};
  SplineArrays drawn{DRAWN_CAPACITY};
};

// Natural cubic spline through (X(i), Y(i)), i = 1..N, X strictly increasing:
// on [X(i), X(i+1)] the curve is Y(i) + B(i) t + C(i) t^2 + D(i) t^3.
void SPLINP(const float* X, const float* Y, int N, float* B, float* C, float* D);

// Value of the spline at U (the end cubics are extended outside the data);
// its first derivative in DERIV.
float SPEVP(const float* X, const float* Y, const float* B, const float* C, const float* D, int N,
            float U, float& DERIV);

// V clamped to the axis range from START to STOP; a SCALE of 0 or less marks
// a reversed axis.
float PLIMIT(float V, float START, float STOP, float SCALE);

// Draws the trace with NSTEP interpolated steps between data points and line
// pattern NPAT (1 solid, below 1 nothing drawn), and sets the page mapping
// XAXMIN, YAXMIN, XPERU, YPERU; W is the working arrays. Strictly decreasing
// abscissae are taken in reverse; abscissae that are neither strictly
// increasing nor strictly decreasing are joined by straight segments in
// their order. More than SPLINE_CAPACITY points is an io::Error.
void RAPLC(CurveWork& W, const float* X, const float* Y, int N, float XSTART, float YSTART,
           float XSTOP, float YSTOP, int NSTEP, int NPAT);

}  // namespace plot
