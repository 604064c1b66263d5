#!/usr/bin/env bash
# Builds the explorer with Debian's emscripten: the models and the API in
# WebAssembly, and the page around them. Leaves the static folder
# BUILD/explorer/ (default build-web/explorer/): open its index.html, or
# serve it (web/serve.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
for tool in emcmake em++ node; do
  if ! command -v "$tool" > /dev/null; then
    echo "web/build.sh: $tool not found (Debian: apt-get install emscripten nodejs node-acorn)" >&2
    exit 2
  fi
done
jobs=$(nproc 2>/dev/null || echo 2)
jobs=$((jobs > 8 ? 8 : jobs))
emcmake cmake -S . -B "$build" -DMC_WASM=ON -DCMAKE_BUILD_TYPE=Release \
  -DMC_WERROR="${MC_WERROR:-OFF}" > /dev/null
cmake --build "$build" -j"$jobs"
echo "The explorer: $build/explorer/index.html"
