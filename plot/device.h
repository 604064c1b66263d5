// Plot device and pen layer: the only place that knows HP-GL syntax and the
// plotter coordinate system.
#pragma once

#include <string_view>

namespace plot {

// Opens the plot file FNAME (trailing blanks dropped) on stream 13 for device
// 2 and writes "IN;"; device 1 (a screen) is refused with an orderly stop.
void PINITF(int IDEV, std::string_view FNAME);
// "SPn;"
void PPEN(int N);
// Pen up (-1) or down (1) to (X, Y) inches.
void MOVEAP(int IUD, float X, float Y);
// Patterned move: -1 pen up (restarts the pattern), anything else draws with
// pattern NPAT in steps of PLOTIF.PATINC.
void MOVEPP(int IUD, float X, float Y, int NPAT);
// Character cell W x H inches: stored in PLOTIF and written as an "SI" record.
void LTSIZE(float W, float H);
// Dashed lines in plot units, straight through SPLOT.
void PLPAT(int IUD, int NPAT, int IX, int IY);
// The command writer.
void SPLOT(int IOP, int& IUD, int& ISEL, int& IX, int& IY);

// Records written straight to the plot stream LUPLOT (shared by the axis,
// title and polar routines); every record reaches the SVG page too.
void plot_record(std::string_view record);
void label_record(std::string_view text);  // "LB" + text
void end_label_free();                     // free-form ETX: " \x03"
void free_record(std::string_view item);   // " " + item on stream LUPLOT

// Puts the device record, the open-file flag and both dash patterns back to
// their program-start state (tests run many plots in one process).
void reset_device_for_tests();

}  // namespace plot
