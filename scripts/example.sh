#!/usr/bin/env bash
# Builds the four programs and polar_demo, and runs an example session of a
# program from its shipped parameter file: scripts/example.sh
# [mcvee|mcrect|mcsqr|mccirc] [CMAKE-OPTION...] (default mcvee). The program
# runs in example-run/<program>/, where its listing, its sweeps as CSV and
# its plot pages (HP-GL, and SVG for a web browser) stay for a look.
#
# First it installs the Debian packages that build the programs if any is
# missing (scripts/setup.sh build). The build goes to build/, without the
# tests and the benchmarks; options such as -DCMAKE_CXX_COMPILER=clang++ go
# to its configure. Each stage shows as one line, with its log in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/stages.sh
prog=mcvee
configure=()
for arg in "$@"; do
  case "$arg" in
    mcvee|mcrect|mcsqr|mccirc) prog=$arg ;;
    -*) configure+=("$arg") ;;
    *) echo "usage: scripts/example.sh [mcvee|mcrect|mcsqr|mccirc] [CMAKE-OPTION...]" >&2
       exit 2 ;;
  esac
done
jobs=$(nproc 2>/dev/null || echo 2)
stage packages build/setup.log scripts/setup.sh build
stage configure build/configure.log \
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMC_TESTS=OFF -DMC_BENCH=OFF "${configure[@]}"
stage build build/build.log \
  cmake --build build -j"$jobs" --target mcvee mcrect mcsqr mccirc polar_demo
echo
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
