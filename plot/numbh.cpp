// Tick-label numbers: cut from a fixed(12,5) work field, so every label of an
// axis lines up on the same integer columns.

#include "plot/numbh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace plot {

namespace {

constexpr int WORK_WIDTH = 12;

// The work field: fixed(12,5), sign and integer digits in columns 1 to 6, the
// point in column 7, five decimals after it; twelve asterisks when the value
// does not fit.
void work_field(float v, char (&w)[WORK_WIDTH + 1]) {
  int n = -1;
  if (std::isfinite(v)) n = std::snprintf(w, sizeof w, "%12.5f", static_cast<double>(v));
  if (n != WORK_WIDTH) {
    std::fill(w, w + WORK_WIDTH, '*');
    w[WORK_WIDTH] = '\0';
  }
}

}  // namespace

void NUMBH(float V, NumbhText& TXT, int NI, int ND, int& NW) {
  // Columns outside the work field cannot be addressed.
  const int ni = std::clamp(NI, 0, 6);
  const int nd = std::clamp(ND, 0, 5);

  char w[WORK_WIDTH + 1];
  work_field(V, w);
  auto col = [&](int c) { return w[c - 1]; };  // 1-based work-field column

  int len = 0;
  auto append = [&](char c) { TXT[static_cast<std::size_t>(len++)] = c; };

  for (int c = 1; c <= 6; ++c) {
    if (col(c) == '-') {
      append('-');
      break;
    }
  }
  for (int c = 7 - ni; c <= 6; ++c) {
    if (col(c) != '-') append(col(c));
  }
  if (ni == 0) append('0');

  // Trailing zeros among the first ND decimals go; later decimals are cut.
  int ndd = nd;
  while (ndd > 0 && col(7 + ndd) == '0') --ndd;
  if (ndd > 0) {
    append('.');
    for (int c = 8; c <= 7 + ndd; ++c) append(col(c));
  }

  if (len % 2 != 0) append(' ');
  for (int i = len; i < static_cast<int>(TXT.size()); ++i) TXT[static_cast<std::size_t>(i)] = ' ';
  NW = len / 2;
}

}  // namespace plot
