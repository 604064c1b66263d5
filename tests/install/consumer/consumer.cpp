// A program of another project on the installed API: the coupling in dB of
// two rectangular patches, 3.06 x 4.0 cm at 4.8 GHz, 5 cm apart along the
// E plane, with 41 points in the integrals.
#include <mutual_coupling/coupling.h>

#include <cstdio>

int main() {
  const double separations_m[] = {0.05};
  mc::PatchLine line;
  line.angle_deg = 0.0;
  line.polarization = 0.0;
  line.points = 41;
  const mc::PatchSweep sweep = mc::rect(0.0306, 0.04, 4.8, line, separations_m);
  std::printf("%.9g\n", static_cast<double>(sweep.coupling_db[0]));
  return 0;
}
