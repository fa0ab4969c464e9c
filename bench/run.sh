#!/usr/bin/env bash
# `make bench`: builds what the benchmarks run and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
cmake --build "$build_dir" -j"$(nproc)" --target kavro-desktop kavro-desktop-bench kavro-desktop-bench-fs kavro-floor-shell
exec node bench/bench.js "$build_dir"
