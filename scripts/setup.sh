#!/usr/bin/env bash
# Installs the Debian packages that the suite needs and this machine lacks:
#
#   scripts/setup.sh build   what builds the programs (scripts/example.sh)
#   scripts/setup.sh full    that, and what the tests, the benchmarks, the
#                            Python module, the package and CI use
#                            (scripts/test.sh, .ci/run); the default
#
# This is the one list of the suite's packages. As root it runs apt-get
# update and apt-get install; otherwise sudo apt-get; with neither it prints
# the one apt-get line that would do it and exits with status 2. When
# nothing is missing it installs nothing. On a system without dpkg and
# apt-get it names the packages and leaves the rest to the user (configure
# says what it misses). MC_SKIP_SETUP=1 skips the check altogether.
set -euo pipefail

# The compiler, the build tool and CLI11, the command line of the programs;
# pkg-config, toml++ and LAPACKE on OpenBLAS for the arrays of mcarray.
build_packages=(cmake g++ make libcli11-dev pkgconf libtomlplusplus-dev liblapacke-dev
                libopenblas-dev)
full_packages=(
  "${build_packages[@]}"
  # The unit tests and the benchmarks; the clang build; the format check.
  libgtest-dev libgmock-dev libbenchmark-dev clang clang-format
  # The Python module, its tests and its example study.
  python3 python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest
  python3-matplotlib
  # pip install . in a virtual environment, offline (setuptools drives CMake).
  python3-venv python3-setuptools python3-wheel
  # The readers of what the programs write: the CSV (numpy), the plot files
  # (hp2xx), the SVG pages (chromium, Pillow for their pixels), the manual
  # pages (groff).
  hp2xx chromium python3-pil groff-base
  # The installed library and the Debian package: dpkg-shlibdeps and file
  # for cpack, lintian for the package (pkg-config is in the build set).
  dpkg-dev file lintian
  # The references of the validation checks: NEC-2 and scipy.
  nec2c python3-scipy
  # The arrays' Touchstone files read back by scikit-rf, and their fill on a
  # local Dask cluster.
  python3-scikit-rf python3-distributed
  # The explorer: emscripten (with node-acorn for its optimiser) builds it,
  # Node and npm run its tests (an npm that came with another build of
  # nodejs counts: Debian's npm package would conflict with it).
  emscripten node-acorn nodejs npm
)

tier=${1:-full}
case "$tier" in
  build) wanted=("${build_packages[@]}") ;;
  full) wanted=("${full_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [build|full]" >&2; exit 2 ;;
esac
[ -n "${MC_SKIP_SETUP:-}" ] && exit 0

if ! command -v dpkg-query > /dev/null || ! command -v apt-get > /dev/null; then
  echo "setup.sh: no dpkg-query and apt-get here; the suite needs these Debian" \
       "packages or their equivalents: ${wanted[*]}"
  exit 0
fi

missing=()
for pkg in "${wanted[@]}"; do
  # "ii " is installed; a package removed with its configuration kept is not.
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2> /dev/null || true)
  [ "$status" = "ii " ] && continue
  [ "$pkg" = npm ] && command -v npm > /dev/null && continue
  missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup.sh: the ${#wanted[@]} Debian packages of the $tier set are installed"
  exit 0
fi

as_root=()
if [ "$(id -u)" = 0 ]; then
  # No one may be there to answer a question of a package's configuration.
  export DEBIAN_FRONTEND=noninteractive
elif command -v sudo > /dev/null; then
  as_root=(sudo)
else
  echo "setup.sh: these Debian packages are missing: ${missing[*]}" >&2
  echo "setup.sh: this is not root and there is no sudo; as root, run" \
       "apt-get update, then:" >&2
  echo "apt-get install -y ${missing[*]}"
  exit 2
fi
echo "setup.sh: installing ${missing[*]}"
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q "${missing[@]}"
