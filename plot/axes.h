// Frame, grid, axes with ticks, and numeric tick labels of a rectangular plot.
// Page positions come from the mapping in PLOTIF (set by RAPLC or GRAF).
#pragma once

namespace plot {

// Most grid lines in one direction, and most tick labels on one axis.
inline constexpr int GRID_LINE_LIMIT = 100;
inline constexpr int AXIS_LABEL_LIMIT = 100;
// Most increments of an axis that get ticks: its major ticks are the start
// and at most this many more, its minor ticks lie between them.
inline constexpr int TICK_INCREMENT_LIMIT = 100;

// Solid frame, then grid lines every increment drawn with pattern NPAT.
void GRIDL(float XINC, float YINC, float XSTART, float YSTART, float XSTOP, float YSTOP, int NPAT);
// Axis line along the frame's bottom (left) edge with major ticks every
// increment and minor ticks between them; an axis of more increments than
// the limit gets ticks on its first ones only, and a console line says so.
void XSCALE(float XSTART, float XINC, float XSTOP);
void YSCALE(float YSTART, float YINC, float YSTOP);
// Tick labels below the X axis and left of the Y axis (reading upwards); each
// value is multiplied by its axis multiplier first. Only on plot stream 13.
void GRDLB(float XLINC, float YLINC, float XSTART, float YSTART, float XSTOP, float YSTOP,
           float XMULT, float YMULT);
// Sets the mapping for the limits, draws the axes when IAXES is 1, and the
// tick labels.
void GRAF(float XSTART, float XINC, float XSTOP, float YSTART, float YINC, float YSTOP, int IAXES,
          float XMULT, float YMULT);

}  // namespace plot
