# Sourced by scripts/example.sh and scripts/test.sh: each stage of the
# build shows as one line, its full output goes to a log, and a stage that
# fails shows the end of its log and ends the script with its status.
#
#   stage NAME LOG COMMAND [ARG...]

stage() {
  local name=$1 log=$2 start=$SECONDS status=0
  shift 2
  mkdir -p "$(dirname "$log")"
  printf '%-10s ' "$name"
  "$@" > "$log" 2>&1 || status=$?
  if [ $status -eq 0 ]; then
    echo "done in $((SECONDS - start)) s (log: $log)"
    return 0
  fi
  echo "failed with status $status; the end of $log:"
  tail -n 40 "$log" | sed 's/^/    /'
  exit $status
}
