#!/usr/bin/env bash
# `make bench`: builds what the benchmarks run and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
cmake --build "$build_dir" -j"$(nproc)" --target kavro-desktop kavro-desktop-bench kavro-desktop-bench-fs \
  kavro-desktop-bench-windows kavro-floor-shell kavro-floor-views
exec node bench/bench.js "$build_dir"
