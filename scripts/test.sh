#!/usr/bin/env bash
# Builds everything and runs every test. With --sanitize the build goes to
# build-asan with AddressSanitizer and UndefinedBehaviorSanitizer; with
# --tsan to build-tsan with ThreadSanitizer (the sweeps run on all cores);
# with --clang to build-clang with clang++, which also builds the fuzzing
# targets of scripts/fuzz.sh, so that a change that breaks them shows.
# MC_WERROR=ON makes compiler warnings errors, as CI has them. The heavy
# tests run in the plain build only: the labels install (the installed
# library, the wheel, the package, the example build) and web (pages in a
# real browser, the explorer).
#
# First it installs the Debian packages of the tests if any is missing
# (scripts/setup.sh full). Configure and build show as one line each, with
# their logs in the build folder; then CTest reports the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/stages.sh
build=build
# The example configures build/ without the tests; here they are on.
flags=(-DCMAKE_BUILD_TYPE=Release -DMC_TESTS=ON -DMC_BENCH=ON)
heavy=()
# The sanitizer builds keep line tables only (-g1): enough for the reports'
# stack traces, at a fraction of full debug information's build time.
# AddressSanitizer at -O1, as its own documentation advises.
asan_flags="-O1 -g1 -DNDEBUG"
tsan_flags="-O2 -g1 -DNDEBUG"
case "${1:-}" in
  --sanitize)
    build=build-asan
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMC_SANITIZE=ON -DMC_TESTS=ON -DMC_BENCH=OFF
           "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$asan_flags" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$asan_flags")
    heavy=(-LE '^(install|web)$') ;;
  --tsan)
    build=build-tsan
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMC_TSAN=ON -DMC_TESTS=ON -DMC_BENCH=OFF
           "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$tsan_flags" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$tsan_flags")
    heavy=(-LE '^(install|web)$') ;;
  --clang)
    build=build-clang
    flags=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DMC_TESTS=ON -DMC_BENCH=OFF
           -DMC_FUZZ=ON)
    heavy=(-LE '^(install|web)$') ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--sanitize|--tsan|--clang]" >&2; exit 2 ;;
esac
flags+=(-DMC_WERROR="${MC_WERROR:-OFF}")
jobs=$(nproc 2>/dev/null || echo 2)
stage packages "$build/setup.log" scripts/setup.sh full
stage configure "$build/configure.log" cmake -S . -B "$build" "${flags[@]}"
stage build "$build/build.log" cmake --build "$build" -j"$jobs"
echo "test       (CTest)"
ctest --test-dir "$build" -j"$jobs" --output-on-failure "${heavy[@]}"
