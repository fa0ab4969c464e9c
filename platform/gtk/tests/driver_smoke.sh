#!/bin/bash
# Drives the real back end once under a private X server and session bus:
# window creation, both transports, injected scripts, an answer from a worker
# thread, console lines on stdout, the duplicate-label error, the tray on the
# bus, the exit status given to request_exit, and a dialog that goes with its
# window.
#   driver_smoke.sh /path/to/kavro_gtk_driver
set -u
driver=$1
if [ -z "${SMOKE_INNER:-}" ]; then
  SMOKE_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$0" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/in"
"$driver" --console <"$work/in" >"$work/out" 2>"$work/err" &
pid=$!
exec 3>"$work/in"

wait_for() {  # pattern, seconds
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -q -- "$1" "$work/out" && return 0
    sleep 0.1
  done
  echo "FAIL: no line matching '$1'"; cat "$work/out" "$work/err"; kill "$pid"; exit 1
}

wait_for "CONSOLE LOG REPLY posted text" 60
echo "open main about:blank" >&3
wait_for "ERROR a window with label \`main\` already exists" 10
echo "stderr shell line" >&3
sleep 0.5
busname=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.ListNames | grep -o "org.kde.StatusNotifierItem-$pid-2")
layout=$(gdbus call --session --dest "$busname" --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout 0 -- -1 '[]')
# A dialog still open when its window goes (here: with every window at exit)
# goes with it, and its caller hears "none".
echo "dialog main" >&3
wait_for "^OK" 10
echo "exit 3" >&3
wait "$pid"
status=$?

# A fatal message followed by _exit still reaches the real stderr.
echo "die fatal line" | "$driver" --console --no-tray about:blank >/dev/null 2>"$work/err_fatal"
fatal_status=$?

fail=0
expect() { grep -q -- "$2" "$work/$1" || { echo "FAIL: $1 lacks '$2'"; fail=1; }; }
expect out "CONSOLE LOG ECHO 200 text/plain hello é"
expect out "CONSOLE LOG BLOB 16777216 "
expect out "CONSOLE LOG WORKER from worker"
expect out "CONSOLE LOG INJECTED first second true"
expect out "COMMITTED main document 1"
expect out "CONSOLE LOG HANDLER undefined"
expect out "IPC_MESSAGE main posted text from bridge://localhost in document 1"
expect err "shell line"
expect out "DIALOG main none"
grep -q "CONSOLE" "$work/err" && { echo "FAIL: console lines on stderr"; fail=1; }
grep -q "NEVER ANSWERED" "$work/out" && { echo "FAIL: a dropped request was answered"; fail=1; }
case "$layout" in *"'Quit Kavro'"*) ;; *) echo "FAIL: tray menu layout: $layout"; fail=1 ;; esac
expect err_fatal "fatal line"
[ "$fatal_status" = 9 ] || { echo "FAIL: fatal exit status $fatal_status"; fail=1; }
[ "$status" = 3 ] || { echo "FAIL: exit status $status"; fail=1; }
[ $fail = 0 ] || { cat "$work/out" "$work/err"; exit 1; }
echo "driver smoke test passed"
