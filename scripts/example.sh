#!/usr/bin/env bash
# Builds everything and runs an example session of a program from its shipped
# parameter file: scripts/example.sh [mcvee|mcrect|mcsqr|mccirc] (default
# mcvee). The program runs in example-run/<program>/, where its listing and
# plot files stay for a look.
set -euo pipefail
cd "$(dirname "$0")/.."
prog=${1:-mcvee}
case "$prog" in
  mcvee|mcrect|mcsqr|mccirc) ;;
  *) echo "usage: scripts/example.sh [mcvee|mcrect|mcsqr|mccirc]" >&2; exit 2 ;;
esac
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j"$jobs" --target "$prog" > /dev/null
mkdir -p "example-run/$prog"
cd "example-run/$prog"
rm -f ./*.plt
# The first answer (1: answers from a file) and the file name are typed at
# the keyboard; everything else comes from the parameter file.
printf '1\n../../examples/%s.par\n' "$prog" | "../../build/$prog/$prog"
echo
echo "== $prog.out =="
cat "$prog.out"
plots=$(ls ./*.plt 2>/dev/null || true)
if [ -n "$plots" ]; then
  echo
  echo "Plot files in example-run/$prog/:" $plots
  echo "Look at one with: hp2xx -m png -f plot.png example-run/$prog/<file>.plt"
fi
