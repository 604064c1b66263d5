// Axis titles, trace labels (legend entries) and the text entry of the plot
// dialogues.
#pragma once

#include <string>
#include <string_view>

namespace plot {

// Widths of the trace labels handed to TRACEL.
inline constexpr int UPPER_LABEL_WIDTH = 16;
inline constexpr int LOWER_LABEL_WIDTH = 20;

// X axis title (its first N characters) centred below the X axis.
void XNAME(std::string_view TITLE, int N);
// Y axis title centred left of the Y axis, reading upwards.
void YNAME(std::string_view TITLE, int N);
// Legend entry of trace ITRACE on the page, right of the frame: a sample of
// pattern NPAT (solid for a pattern below 1) and the two label lines.
void TRACEL(int ITRACE, int NPAT, std::string_view UPPER, std::string_view LOWER);
// Reads one text into the 76-character slot TEXT from stream LU, or, at the
// keyboard once the slot has been entered before (IFIRST 1), lets the user
// edit the held text. LEN is the resulting length; IFIRST is set to 1. PCH
// is the editor's prompt character, which its X command changes: the
// caller keeps one for the whole run, shared by every slot ("/" at start).
// `what` names the text in an error report.
void TITLL(std::string& TEXT, int& LEN, int LU, int& IFIRST, char& PCH,
           std::string_view what = "title");

}  // namespace plot
