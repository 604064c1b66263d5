#!/usr/bin/env bash
# Fuzzes the four programs with AFL++ (Debian afl++; its clang compiler, as
# its GCC plugin does not load here):
#
#   scripts/fuzz.sh [-t TIME] [-j RUNS] [--sanitize] [PROGRAM[:MODE] ...]
#
# A target is a program (mcvee, mcrect, mcsqr, mccirc) and a mode: keyboard
# fuzzes the answers typed at the keyboard (standard input), file its
# parameter file (the program with 1 and the file's name typed for it); both
# run the program's main routine in tests/fuzz/target.cpp. Without targets all
# eight run. TIME is how long each run fuzzes (10m by default; s, m or h), at
# most RUNS (4) runs at a time, each bound by AFL++ to a core of its own.
#
# The instrumented build goes to build-fuzz (build-fuzz-asan with
# --sanitize: AddressSanitizer and UndefinedBehaviorSanitizer). Each run has
# a scratch folder of its own, /tmp/mc-fuzz/PROGRAM-MODE (made afresh), and
# writes nothing outside it: a file-size limit stops a runaway file (the
# program reports the failed write and ends with status 2), the target then
# finds the file over its own limit of 4 MB, removes it and aborts, which
# AFL++ counts as a crash, and every write of afl-fuzz and of the programs
# is confined to the folder by the kernel (Landlock, see
# tests/fuzz/confine.h). The seeds are the corpus in
# tests/fuzz/corpus/PROGRAM/MODE, the dictionary tests/fuzz/answers.dict.
#
# At the end a table gives each run's executions, paths, crashes and hangs.
# Crashing and hanging inputs stay in the run's folder, under
# out/default/crashes and out/default/hangs. Minimise one with afl-tmin and
# add it to the corpus, which CI replays (tests/fuzz/replay_test.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

time_arg=10m
parallel=4
sanitize=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t) time_arg=$2; shift 2 ;;
    -j) parallel=$2; shift 2 ;;
    --sanitize) sanitize=1; shift ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
case "$time_arg" in
  *h) seconds=$(( ${time_arg%h} * 3600 )) ;;
  *m) seconds=$(( ${time_arg%m} * 60 )) ;;
  *s) seconds=${time_arg%s} ;;
  *) seconds=$time_arg ;;
esac
if [ ${#targets[@]} -eq 0 ]; then
  for p in mcvee mcrect mcsqr mccirc; do targets+=("$p:keyboard" "$p:file"); done
fi
for t in "${targets[@]}"; do
  case "$t" in
    mcvee|mcrect|mcsqr|mccirc) ;;
    mcvee:keyboard|mcrect:keyboard|mcsqr:keyboard|mccirc:keyboard) ;;
    mcvee:file|mcrect:file|mcsqr:file|mccirc:file) ;;
    *) echo "fuzz.sh: unknown target $t" >&2; exit 2 ;;
  esac
done
command -v afl-fuzz > /dev/null && command -v afl-clang-fast++ > /dev/null || {
  echo "fuzz.sh: AFL++ is not installed (apt-get install afl++)" >&2; exit 2; }

build=build-fuzz
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
memory=(-m 1024)
if [ $sanitize -eq 1 ]; then
  build=build-fuzz-asan
  export AFL_USE_ASAN=1 AFL_USE_UBSAN=1
  memory=(-m none)
fi
CC=afl-clang-fast CXX=afl-clang-fast++ cmake -S . -B "$build" "${flags[@]}" \
  -DMC_FUZZ=ON -DMC_TESTS=OFF -DMC_BENCH=OFF > /dev/null
AFL_QUIET=1 cmake --build "$build" -j"$parallel" > "$build/fuzz-build.log" 2>&1 || {
  tail -30 "$build/fuzz-build.log" >&2; exit 2; }
unset AFL_USE_ASAN AFL_USE_UBSAN
confine="$root/$build/tests/fuzz/confine"

scratch_root=/tmp/mc-fuzz
mkdir -p "$scratch_root"
# A runaway file is stopped at 16 MB (ulimit counts kilobytes).
file_limit=16384

run_one() {
  local program=$1 mode=$2
  local dir="$scratch_root/$program-$mode"
  rm -rf "$dir"
  mkdir -p "$dir/work" "$dir/seeds"
  cp "$root/tests/fuzz/corpus/$program/$mode/"* "$dir/seeds/"
  local target=(-- "$root/$build/tests/fuzz/fuzz_${program}")
  if [ "$mode" = file ]; then
    # afl-fuzz writes each input to work/p.par, the name the target types.
    target=(-f p.par -- "$root/$build/tests/fuzz/fuzz_${program}" p.par)
  fi
  (
    cd "$dir/work"
    ulimit -f "$file_limit"
    export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
    export AFL_TRY_AFFINITY=1
    timeout --kill-after=30 $(( seconds + 300 )) \
      "$confine" "$dir" afl-fuzz -i "$dir/seeds" -o "$dir/out" -x "$root/tests/fuzz/answers.dict" \
      -t 2000 "${memory[@]}" -V "$seconds" "${target[@]}"
  ) > "$dir/afl.log" 2>&1 || echo "fuzz.sh: $program $mode: afl-fuzz ended with status $?" \
    "(see $dir/afl.log)" >&2
}

echo "fuzzing ${#targets[@]} target(s) for $seconds s each, $parallel at a time, in $scratch_root"
running=0
for t in "${targets[@]}"; do
  program=${t%%:*}
  mode=${t#*:}
  [ "$mode" = "$t" ] && mode=keyboard
  run_one "$program" "$mode" &
  running=$((running + 1))
  if [ $running -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

stat_of() { sed -n "s/^$2 *: *//p" "$1" 2> /dev/null | head -1; }
printf '%-8s %-9s %12s %8s %8s %6s\n' program mode executions paths crashes hangs
for t in "${targets[@]}"; do
  program=${t%%:*}
  mode=${t#*:}
  [ "$mode" = "$t" ] && mode=keyboard
  stats="$scratch_root/$program-$mode/out/default/fuzzer_stats"
  printf '%-8s %-9s %12s %8s %8s %6s\n' "$program" "$mode" \
    "$(stat_of "$stats" execs_done)" "$(stat_of "$stats" corpus_count)" \
    "$(stat_of "$stats" saved_crashes)" "$(stat_of "$stats" saved_hangs)"
done
