// Axis titles, legend entries and the dialogue's text entry.

#include "plot/titles.h"

#include <algorithm>
#include <string>

#include "io/io.h"
#include "plot/device.h"
#include "plot/prompts.h"
#include "plot/state.h"

namespace plot {

namespace {

std::string_view first_chars(std::string_view s, int n) {
  return s.substr(0, static_cast<std::size_t>(std::clamp<int>(n, 0, static_cast<int>(s.size()))));
}

// A legend label line: its text up to the last non-blank character among
// the first `width`, one blank when it is all blank.
void trace_label_record(std::string_view label, int width) {
  const std::string slot = io::text(label, width);
  const int len = std::max(io::text_length(slot), 1);
  std::string r = "DI1.,0.;LB";
  r += first_chars(slot, len);
  plot_record(r);
  plot_record("\x03");
}

}  // namespace

void XNAME(std::string_view TITLE, int N) {
  const PlotIf& p = PLOTIF;
  if (p.LUPLOT != io::PLOT_FILE) return;
  const float n = static_cast<float>(N);
  MOVEAP(-1, (p.XFRMAX + p.XFRMIN) / 2.0f - n * p.CHWID / 2.0f, p.YFRMIN - 2.5f * p.CHHGT);
  label_record(first_chars(TITLE, N));
  end_label_free();
}

void YNAME(std::string_view TITLE, int N) {
  const PlotIf& p = PLOTIF;
  if (p.LUPLOT != io::PLOT_FILE) return;
  const float n = static_cast<float>(N);
  MOVEAP(-1, p.XFRMIN - 1.7f * p.CHHGT, (p.YFRMIN + p.YFRMAX - n * p.CHWID) / 2.0f);
  free_record("DI0.,1.");
  label_record(first_chars(TITLE, N));
  end_label_free();
  free_record("DI1.,0.");
}

void TRACEL(int ITRACE, int NPAT, std::string_view UPPER, std::string_view LOWER) {
  const float w0 = PLOTIF.CHWID;
  const float h0 = PLOTIF.CHHGT;
  const float w = w0 * 2.0f / 3.0f;
  const float h = h0 * 2.0f / 3.0f;
  LTSIZE(w, h);

  // Each entry stands three (small) character heights below the one before.
  const float x0 = PLOTIF.XFRMAX + 1.5f * w;
  const float y0 = PLOTIF.YFRMAX - static_cast<float>(ITRACE - 1) * 3.0f * h - 1.5f * h;
  // A pattern below 1 has no dash cycle; its sample is drawn solid.
  const int npat = std::max(NPAT, 1);
  const float xend = x0 + 9.0f * PLOTIF.PATINC;
  MOVEPP(-1, x0, y0, npat);
  MOVEPP(1, xend, y0, npat);

  const bool to_file = PLOTIF.LUPLOT != 0;
  MOVEAP(-1, xend + w / 2.0f, y0 - h / 2.0f);
  if (to_file) trace_label_record(UPPER, UPPER_LABEL_WIDTH);
  const float ylow = y0 - h / 2.0f - h;
  MOVEAP(-1, x0, ylow);
  if (to_file) trace_label_record(LOWER, LOWER_LABEL_WIDTH);
  MOVEAP(-1, x0, ylow);

  LTSIZE(w0, h0);
}

void TITLL(std::string& TEXT, int& LEN, int LU, int& IFIRST, char& PCH, std::string_view what) {
  TEXT = io::text(TEXT, LINE_WIDTH);
  if (LU == io::KEYBOARD && IFIRST == 1) {
    io::write(io::CONSOLE, io::Record().skip(3).text(TEXT, LINE_WIDTH));
    int status = 0;
    do {
      io::prompt(io::Record().skip(1).lit(std::string_view(&PCH, 1)).str());
      const std::string command = io::read_text(io::KEYBOARD, COMMAND_WIDTH, "editor command");
      EDITC(command, TEXT, status, PCH);
    } while (status != 5);
  } else {
    TEXT = io::read_text(LU, LINE_WIDTH, what);
    if (LU == io::PARAMETER_FILE) io::write(io::CONSOLE, io::text(TEXT, LINE_WIDTH));
  }
  LEN = io::text_length(TEXT);
  IFIRST = 1;
}

}  // namespace plot
