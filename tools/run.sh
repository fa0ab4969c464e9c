#!/usr/bin/env bash
# `make run`: serves the stand-in web application on the shell's base URL
# (when that is a loopback http address), runs the shell, and stops the
# server when the shell exits.
#
#   tools/run.sh --check-display     fails unless a display is available
#   tools/run.sh BUILD_DIR [SHELL]   runs BUILD_DIR/SHELL (src/main/kavro-desktop)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then
  echo "make run: no DISPLAY is set, so the shell has nowhere to open its window." >&2
  echo "          Run it from a desktop session, or under a virtual one: xvfb-run -a make run" >&2
  exit 1
fi
[ "${1:-}" = --check-display ] && exit 0

build_dir="${1:-build}"
shell="$build_dir/${2:-src/main/kavro-desktop}"
[ -x "$shell" ] || { echo "make run: $shell is not built" >&2; exit 1; }

base_url="$(sed -n 's/^KAVRO_BASE_URL:[A-Z]*=//p' "$build_dir/CMakeCache.txt")"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

if [[ "$base_url" =~ ^http://127\.0\.0\.1:([0-9]+)$ ]]; then
  port="${BASH_REMATCH[1]}"
  node standin/server.js --host 127.0.0.1 --port "$port" &
  server_pid=$!
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || { echo "make run: the stand-in server did not start" >&2; exit 1; }
    sleep 0.1
  done
else
  echo "make run: the base URL is $base_url, not a loopback address; not serving the stand-in"
fi

# The tray entries live on the session bus; give the shell one of its own
# when the session has none (a bare X server, a remote display).
launcher=()
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  launcher=(dbus-run-session --)
fi

status=0
"${launcher[@]}" "$shell" || status=$?
exit "$status"
