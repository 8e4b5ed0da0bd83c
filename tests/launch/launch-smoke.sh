#!/usr/bin/env bash
# Starts the program on a virtual X display as a user would, checks that its window opens with
# its title, and quits it with Ctrl+Q, which must end it with status 0.
#   launch-smoke.sh PATH-TO-INKBLOOM
set -euo pipefail
app="$1"
title='Inkbloom > Watermark Your Images'

display=""
for n in $(seq 90 190); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
    display=":$n"
    break
  fi
done
[ -n "$display" ] || { echo "no free X display number"; exit 1; }

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
export DISPLAY="$display"

QT_QPA_PLATFORM=xcb "$app" &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "$title" | head -1)
[ -n "$window" ] || { echo "no window titled \"$title\" appeared"; exit 1; }
shown=$(xdotool getwindowname "$window")
[ "$shown" = "$title" ] || { echo "window title is \"$shown\""; exit 1; }

xdotool windowfocus --sync "$window"
xdotool key ctrl+q
for _ in $(seq 1 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
  echo "Ctrl+Q did not quit the program"
  exit 1
fi
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || { echo "the program exited with status $status"; exit 1; }
echo "1 passed, 0 failed"
