#!/usr/bin/env bash
# Runs a test program the way a screen reader's user runs the editor: on a virtual X display,
# with a session bus of its own on which the accessibility bus is started, so that Qt turns
# accessibility on (offscreen it never does, and no accessibility event is delivered).
# Usage: accessibility_bus.sh PROGRAM [ARGUMENT...]
set -euo pipefail
work="$(mktemp -d)"
cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server takes the first free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.1; done
grep -q . "$work/display" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset AT_SPI_BUS_ADDRESS

# Qt looks for the accessibility bus when it starts: have it running by then.
# shellcheck disable=SC2016
dbus-run-session -- sh -c '
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null || { echo "no accessibility bus"; exit 1; }
  exec "$@"' sh "$@" 2> >(grep -v -e "Failed to set fd limit" -e "Activating service" \
                               -e "Successfully activated" -e "SpiRegistry daemon" >&2)
