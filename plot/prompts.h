// Yes/no answers and the one-line title editor.
#pragma once

#include <string>
#include <string_view>

namespace plot {

// Reads one answer line from io::INPUTL.LUIN: 1 yes, -1 no, 0 neither. The result
// is stored in IANS and returned. Echoes the 20 characters read when the
// answers come from the parameter file.
int NYES(int& IANS);
// Convenience: the question is asked by the caller; true only for a yes.
bool yes();

// Text slot widths.
inline constexpr int LINE_WIDTH = 76;
inline constexpr int COMMAND_WIDTH = 78;

// Carries out one editor command CMD (78 columns as typed) on the pending
// LINE (76 columns, blank padded); ISTAT 0 done, 5 end of edit, -1 unknown
// command; PCH is the prompt character, changed by the X command.
void EDITC(std::string_view CMD, std::string& LINE, int& ISTAT, char& PCH);

}  // namespace plot
