// The second backend of the plot device layer: an SVG rendering of every
// plot page, written beside the HP-GL file under the same name with ".svg"
// added. It is fed the very records the HP-GL file receives and draws them
// as a plotter would: pens as colours, the dash moves as they come, labels
// as text at the character size and direction in force.
//
// The page is 11 x 8.5 inches in plotter units (1016 to the inch), with
// the plotter origin a quarter inch in from its left and lower edges, so
// that labels running just below or left of the origin (those of the
// polar charts) stay on the page. Scaling points P1 = (0, 0) and
// P2 = (10160, 10160) are those the device layer maps onto, so a page that
// sets no character size gets the HP-GL default, 0.75 % of P2x - P1x wide
// and 1.5 % of P2y - P1y high: 76.2 x 152.4 plotter units, 0.1905 x
// 0.381 cm.
#pragma once

#include <string>
#include <string_view>

namespace plot {

// Stream of the open SVG page.
inline constexpr int SVG_PAGE = 14;

// Page size and default character size, plotter units.
inline constexpr int SVG_PAGE_WIDTH = 11176;
inline constexpr int SVG_PAGE_HEIGHT = 8636;
inline constexpr int SVG_MARGIN = 254;
inline constexpr double SVG_DEFAULT_CHAR_WIDTH = 0.0075 * 10160;
inline constexpr double SVG_DEFAULT_CHAR_HEIGHT = 0.015 * 10160;

// Off at program start: no SVG file is written unless asked for.
void svg_enable(bool on);
bool svg_enabled();

// The SVG page of a plot file: the name with ".svg" added.
std::string svg_name(std::string_view plot_file);

// Before a plot file is opened: refuses a name that would replace an SVG
// page written in this run, or whose SVG page would replace a plot file
// written in this run (io::Error), so that no page of the run is lost.
void svg_check_plot_name(const std::string& plot_file);
// After the plot file is opened: opens its SVG page.
void svg_begin_page(const std::string& plot_file);
// One record of the plot file, as written to it (without the line end).
void svg_record(std::string_view record);
// Finishes and closes the open SVG page, if any, with what it has received;
// the page is a complete document whatever ended it.
void svg_end_page();

// Back to the program-start state, closing nothing (for tests).
void reset_svg_for_tests();

}  // namespace plot
