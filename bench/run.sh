#!/usr/bin/env bash
# `make bench`: builds what the benchmarks run and runs them.
#
#   bench/run.sh --check-floor [BUILD_DIR]   fails, saying what is needed, without the floor programs
#   bench/run.sh [BUILD_DIR]                 builds the benchmark shells and the floor programs, runs them
set -euo pipefail
cd "$(dirname "$0")/.."

# The floor programs the shell is measured against come from the directory
# the build names in KAVRO_FLOOR_DIR, by default ../shared/bench beside the
# project. Without them CMake defines no floor targets, and building those
# would fail with nothing but "unknown target".
check_floor() {
  local cache="$1/CMakeCache.txt" dir="" missing=()
  [ -f "$cache" ] && dir="$(sed -n 's/^KAVRO_FLOOR_DIR:[A-Z]*=//p' "$cache")"
  dir="${dir:-../shared/bench}"
  for program in floor_shell.c floor_views.c; do
    [ -f "$dir/$program" ] || missing+=("$program")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  {
    echo "make bench: the floor programs are not there (missing in $dir: ${missing[*]})."
    echo "            The benchmarks measure the shell against them, side by side: floor_shell.c,"
    echo "            a bare GTK + WebKitGTK window with a bare bridge, and floor_views.c, bare"
    echo "            related web views. Put them in ../shared/bench beside the project, or name"
    echo "            their directory when configuring: cmake -B $1 -DKAVRO_FLOOR_DIR=/path/to/them"
  } >&2
  exit 1
}

if [ "${1:-}" = --check-floor ]; then
  check_floor "${2:-build}"
  exit 0
fi

build_dir="${1:-build}"
check_floor "$build_dir"
cmake --build "$build_dir" -j"$(nproc)" --target kavro-desktop kavro-desktop-bench kavro-desktop-bench-fs \
  kavro-desktop-bench-windows kavro-desktop-bench-resources kavro-floor-shell kavro-floor-views
exec node bench/bench.js "$build_dir"
