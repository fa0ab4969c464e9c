#!/usr/bin/env bash
# tests/fuzz/run.sh <build dir>: what `make fuzz` runs once the targets are
# built with libFuzzer (-DKAVRO_FUZZ=ON). Every target runs for FUZZ_TIME
# seconds (default 60), FUZZ_JOBS at a time (default 4), from its committed
# corpus (tests/fuzz/corpus/<name>); FUZZ_TARGETS="a b" runs only those.
# New inputs go to <build dir>/fuzz-runs/<name>/corpus, and only with
# FUZZ_MERGE=1 are they merged into the committed corpus (see merge below). A target that finds a fault leaves the input beside its
# log and fails the run. Prints, per target: runs, executions per second,
# coverage (libFuzzer's cov: edges and ft: features) and the corpus size.
set -euo pipefail
build=$(cd "${1:?usage: run.sh <build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export FUZZ_TIME=${FUZZ_TIME:-60} FUZZ_MERGE=${FUZZ_MERGE:-0}
export FUZZ_BIN="$build/tests/fuzz" FUZZ_CORPUS="$here/corpus" FUZZ_WORK="$build/fuzz-runs"
jobs=${FUZZ_JOBS:-4}

# The longest input and the time one input may take, per target: the glob
# matchers are held to a second per input (their time grows with pattern
# times path, never more), the others to what their reader needs.
limits() {
  case "$1" in
    label_glob|path_glob) echo "-max_len=8192 -timeout=1" ;;
    window_state_file|capability_file|ipc_request|ipc_message) echo "-max_len=65536 -timeout=10" ;;
    *) echo "-max_len=4096 -timeout=5" ;;
  esac
}
export -f limits

# The committed corpus becomes its seeds (seed-*: from the unit tests'
# cases; found-*: inputs that once found a fault), which always stay, and the
# fewest other inputs, old and new, that reach every feature they reach.
merge() {
  local name=$1 work=$2 committed="$FUZZ_CORPUS/$1"
  rm -rf "$work/merged" "$work/others" && mkdir -p "$work/merged" "$work/others"
  find "$committed" -maxdepth 1 -type f \( -name 'seed-*' -o -name 'found-*' \) -exec cp {} "$work/merged/" \;
  find "$committed" -maxdepth 1 -type f ! -name 'seed-*' ! -name 'found-*' -exec cp {} "$work/others/" \;
  # shellcheck disable=SC2046
  "$FUZZ_BIN/fuzz_$name" -set_cover_merge=1 $(limits "$name") "$work/merged" "$work/others" "$work/corpus" \
    >>"$work/log" 2>&1
  find "$committed" -maxdepth 1 -type f ! -name 'seed-*' ! -name 'found-*' -delete
  find "$work/merged" -maxdepth 1 -type f ! -name 'seed-*' ! -name 'found-*' -exec cp {} "$committed/" \;
}
export -f merge

run_one() {
  local name=$1 work="$FUZZ_WORK/$1"
  rm -rf "$work" && mkdir -p "$work/corpus"
  # shellcheck disable=SC2046
  if "$FUZZ_BIN/fuzz_$name" "$work/corpus" "$FUZZ_CORPUS/$name" $(limits "$name") -rss_limit_mb=2048 \
       -max_total_time="$FUZZ_TIME" -print_final_stats=1 -artifact_prefix="$work/" >"$work/log" 2>&1; then
    [ "$FUZZ_MERGE" = 1 ] && merge "$name" "$work"
    echo ok >"$work/result"
  else
    echo failed >"$work/result"
  fi
}
export -f run_one

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for binary in "$FUZZ_BIN"/fuzz_*; do [ -x "$binary" ] && targets+=("${binary##*/fuzz_}"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "run.sh: no fuzz targets in $FUZZ_BIN" >&2; exit 1; }

echo "fuzzing ${#targets[@]} targets, ${FUZZ_TIME} s each, $jobs at a time"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

status=0
printf '\n%-20s %10s %8s %7s %7s %7s  %s\n' target runs exec/s cov ft corpus result
for name in "${targets[@]}"; do
  log="$FUZZ_WORK/$name/log"
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
  last=$(grep -E '^#[0-9]+.* cov: .* corp: ' "$log" | tail -1 || true)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.*corp: \([0-9]*\).*/\1/p' <<<"$last")
  result=$(cat "$FUZZ_WORK/$name/result" 2>/dev/null || echo missing)
  if [ "$result" != ok ]; then
    status=1
    found=$(ls "$FUZZ_WORK/$name"/{crash,leak,timeout,oom}-* 2>/dev/null | head -1 || true)
    result="FAILED: ${found:-see $log}"
  fi
  printf '%-20s %10s %8s %7s %7s %7s  %s\n' "$name" "$(stat number_of_executed_units)" \
    "$(stat average_exec_per_sec)" "${cov:--}" "${ft:--}" "${corpus:--}" "$result"
done
[ "$FUZZ_MERGE" = 1 ] && echo "new inputs that reach new coverage were merged into $FUZZ_CORPUS"
exit $status
