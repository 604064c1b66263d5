// Polar radiation-pattern plots: charts with angle and level labels, pattern
// curves on the 40 dB, power and field scales, and the short dialogues that
// start a plot file or add a pattern to the chart already drawn.
//
// Angles are in degrees counter-clockwise from the page's x axis; lengths in
// inches. Pattern levels are in dB, sample k (from 0 here) at TH1 + k * DTH.
// The sample arrays are passed with their length, so that a sweep that asks
// for more samples than the caller holds is refused instead of overrun.
#pragma once

#include <span>

namespace plot {

// --- Charts and labels ------------------------------------------------------

// Four diameters and four solid rings (R, 3R/4, R/2, R/4).
void CHART(float XC, float YC, float R);
// One ring: a 180-sided polygon drawn with line pattern NPAT.
void CIRCL(float XC, float YC, float R, int NPAT);
// Full chart: 24 spokes, 8 rings, the tick ring, the inner cross and labels.
void SACHART(float XC, float YC, float R);
// Half chart (-90 to 90 degrees) with its labels.
void SACHARH(float XC, float YC, float R);
// Angle labels every DANG degrees around a full chart, and the ring labels
// 10, 20, 30; leaves the label direction turned to "DI 0,-1;".
void POCLAB(float R, float XC, float YC, float DANG);
// The same for a half chart.
void POCLAH(float R, float XC, float YC, float DANG);

// --- Pattern curves ---------------------------------------------------------

// Smooth curve: Lagrange interpolation between nodes, drawn in half-degree
// (solid) or one-degree (patterned) steps; closed when the samples go all
// the way round. IT: 1 40 dB scale, 2 power ratio, 3 field ratio.
void APPLP(float TH1, float TH2, float DTH, std::span<const float> P, int IT, float PMAX, int NPAT,
           float RAD, float XC, float YC, float TH0);
// Straight segments through the samples.
void APATQ(float TH1, float TH2, float DTH, std::span<const float> P, int IT, float PMAX, int NPAT,
           float RAD, float XC, float YC, float TH0);
// Value at X of the polynomial of degree N - 1 through (XA(i), YA(i)).
float ALGIP(float X, const float* XA, const float* YA, int N);
// A - B brought into -180 to 180 degrees.
float RELA(float A, float B);

// --- Dialogues --------------------------------------------------------------

// Full chart, interpolated curve; asks " Plot on same page? ".
void PPATP(float TH1, float TH2, float DTH, std::span<const float> P, float PMAX, int& IDEV,
           int LUIN);
// Half chart, interpolated curve; the user types the dash step.
void PPATH(float TH1, float TH2, float DTH, std::span<const float> P, float PMAX, int& IDEV,
           int LUIN);
// Full chart, straight curve; asks " Same Coordinates? ".
void PPATQ(float TH1, float TH2, float DTH, std::span<const float> P, float PMAX, int& IDEV,
           int LUIN);
// No dialogue: into the plot file already open, the chart first when
// ICHART is 1.
void PPATR(float TH1, float TH2, float DTH, std::span<const float> P, float PMAX, int NPAT,
           int IPEN, int ICHART);

// Puts the kept state of PPATP and PPATQ back to program start (tests run
// many sessions in one process). PPATH's state is PLOTCC.KPOPEN.
void reset_polar_for_tests();

}  // namespace plot
