#!/usr/bin/env bash
# Installs what the browser test drives Chromium with into DIR, from the
# committed lock file (npm ci), once for each version of that file.
set -euo pipefail
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v npm > /dev/null; then
  if [ -n "${MC_REQUIRE_WEB:-}${MC_REQUIRE_CHROMIUM:-}" ]; then
    echo "npm not found, and the browser test is required" >&2
    exit 1
  fi
  echo "skipped: npm not found"
  exit 77
fi
mkdir -p "$dir"
if [ -d "$dir/node_modules" ] && cmp -s "$here/package-lock.json" "$dir/package-lock.json"; then
  echo "the packages of $dir are those of the lock file"
  exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$dir/"
cd "$dir"
npm ci --no-audit --no-fund
