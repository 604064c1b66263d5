#!/usr/bin/env bash
# Builds the four programs and polar_demo, and runs an example session of a
# program from its shipped parameter file: scripts/example.sh
# [mcvee|mcrect|mcsqr|mccirc] (default mcvee). The program runs in
# example-run/<program>/, where its listing, its sweeps as CSV and its plot
# pages (HP-GL, and SVG for a web browser) stay for a look.
set -euo pipefail
cd "$(dirname "$0")/.."
prog=${1:-mcvee}
case "$prog" in
  mcvee|mcrect|mcsqr|mccirc) ;;
  *) echo "usage: scripts/example.sh [mcvee|mcrect|mcsqr|mccirc]" >&2; exit 2 ;;
esac
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j"$jobs" --target mcvee mcrect mcsqr mccirc polar_demo > /dev/null
mkdir -p "example-run/$prog"
cd "example-run/$prog"
rm -f ./*.plt ./*.plt.svg
# The parameter file named on the command line answers every question of
# the dialogue; the console shows the whole conversation.
"../../build/$prog/$prog" "../../examples/$prog.par" --csv "$prog.csv" --svg
echo
echo "== $prog.out =="
cat "$prog.out"
plots=$(ls ./*.plt 2>/dev/null || true)
echo
echo "Sweeps as CSV: example-run/$prog/$prog.csv"
if [ -n "$plots" ]; then
  echo "Plot pages in example-run/$prog/:" $plots
  echo "Open example-run/$prog/<file>.plt.svg in a web browser, or convert a page with"
  echo "  hp2xx -m png -H 10160 -W 10160 -c 12345671 -f plot.png example-run/$prog/<file>.plt"
fi
