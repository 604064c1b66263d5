#!/usr/bin/env bash
# Builds the explorer (web/build.sh) and serves its folder on this machine
# with Python's http.server, printing the address to open; Ctrl-C stops it.
# web/serve.sh [--port N] [BUILD] (default port 8026, build folder
# build-web).
set -euo pipefail
cd "$(dirname "$0")/.."
port=8026
if [ "${1:-}" = "--port" ]; then
  port=$2
  shift 2
fi
build=${1:-build-web}
web/build.sh "$build"
echo "Serving the explorer at http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$build/explorer"
