#!/usr/bin/env bash
# Installs the build into a temporary prefix, starts the installed `pelmora` on a virtual X
# display with two file arguments, ends it with Alt+X and checks that the file list it stored
# holds the two files in argument order (unchanged documents are listed in tab order).
set -euo pipefail
build_dir="$1"
work="$(mktemp -d)"
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
for f in bin/pelmora share/applications/pelmora.desktop share/icons/hicolor/scalable/apps/pelmora.svg \
         share/icons/hicolor/48x48/apps/pelmora.png share/metainfo/org.pelmora.Pelmora.metainfo.xml; do
  [ -e "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

mkdir -p "$work/files" "$work/config"
printf 'druhy\r\n' > "$work/files/b.txt"
printf 'prvy\r\n' > "$work/files/a.txt"

# The server takes the first free display and writes its number once it accepts clients,
# so tests starting servers at the same moment never share one.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.1; done
grep -q . "$work/display" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

cd "$work/files"
XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=xcb "$work/prefix/bin/pelmora" b.txt "$work/files/a.txt" &
app_pid=$!
# Ask it to end the way a user does: click into the window, then Alt+X. Qt may still be
# mapping its window when it is first found, so try a few times.
ended=""
for _ in $(seq 10); do
  window="$(xdotool search --onlyvisible --name '^Pelmora v' 2>/dev/null | head -n 1 || true)"
  if [ -n "$window" ]; then
    xdotool mousemove --window "$window" 120 120 click 1 >/dev/null 2>&1 || true
    sleep 0.2
    xdotool key alt+x >/dev/null 2>&1 || true
  fi
  for _ in $(seq 20); do kill -0 "$app_pid" 2>/dev/null || { ended=1; break; }; sleep 0.1; done
  [ -n "$ended" ] && break
done
if [ -z "$ended" ]; then echo "pelmora did not end"; exit 1; fi
app_pid=""

stored="$(grep '^subory=' "$work/config/Pelmora/WLX.ini")"
expected="subory=\"$work/files/b.txt,$work/files/a.txt,#\""
if [ "$stored" != "$expected" ]; then
  echo "stored:   $stored"
  echo "expected: $expected"
  exit 1
fi
echo "installed layout: files installed; two files stored in argument order: $stored"
