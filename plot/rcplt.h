// The rectangular plot dialogue: one call draws one trace.
#pragma once

namespace plot {

// Plots Y against X (N points) after a console dialogue whose answers come
// from stream LUIN (5 keyboard, 50 parameter file). Dialogue state lives for
// the whole run.
void RCPLT(const float* X, const float* Y, int N, int LUIN);

// Puts the dialogue state back to its start values (for tests).
void reset_rcplt_for_tests();

}  // namespace plot
