#!/usr/bin/env bash
# Builds everything and runs every test. With --sanitize the build goes to
# build-asan with AddressSanitizer and UndefinedBehaviorSanitizer; with
# --tsan to build-tsan with ThreadSanitizer (the sweeps run on all cores);
# with --clang to build-clang with clang++, which also builds the fuzzing
# targets of scripts/fuzz.sh, so that a change that breaks them shows.
# MC_WERROR=ON makes compiler warnings errors, as CI has them. The heavy
# tests (labels install and web: an install and the Debian package, pages
# in a real browser, the explorer) run in the plain build only.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
flags=(-DCMAKE_BUILD_TYPE=Release)
only=()
case "${1:-}" in
  --sanitize)
    build=build-asan
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMC_SANITIZE=ON -DMC_BENCH=OFF) ;;
  --tsan)
    build=build-tsan
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMC_TSAN=ON -DMC_BENCH=OFF) ;;
  --clang)
    build=build-clang
    flags=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DMC_BENCH=OFF -DMC_FUZZ=ON) ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--sanitize|--tsan|--clang]" >&2; exit 2 ;;
esac
if [ -n "${1:-}" ]; then
  only=(-LE '^(install|web)$')
fi
flags+=(-DMC_WERROR="${MC_WERROR:-OFF}")
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" "${flags[@]}" > /dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" -j"$jobs" --output-on-failure "${only[@]}"
