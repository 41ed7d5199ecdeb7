#!/usr/bin/env bash
# Runs the tests that need a window manager (CTest label "x11") on the X
# display of the environment with the openbox window manager, which this
# script starts and stops. Meant to run inside xvfb-run:
#   xvfb-run -a -s '-screen 0 1280x1024x24' scripts/x11_tests.sh [build-dir]
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}" ]; then
  echo "error: no X display; run this under xvfb-run" >&2
  exit 1
fi
# Openbox, and every test, in a home of the run's own: the window manager
# keeps its cache there and reads no configuration of the user's, and the
# user's home is left as it was (each test program makes a home of its own
# too, and each start of the program under test another).
home=$(mktemp -d "${TMPDIR:-/tmp}/ulmatra-x11-home-XXXXXX")
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_CACHE_HOME=$home/.cache XDG_STATE_HOME=$home/.local/state
wm=
trap 'if [ -n "$wm" ]; then kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null || true; fi; rm -rf "$home"' EXIT
# The window manager is up once it answers for its desktops. The X server
# starts anew whenever its last client leaves: a look that comes before
# openbox has connected may leave it starting anew just when openbox
# connects, which then ends at once ("Failed to open the display"), so an
# openbox that ended is started again.
up=false
for _ in 1 2 3 4 5; do
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    if xdotool get_num_desktops >/dev/null 2>&1; then
      up=true
      break
    fi
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.1
  done
  if $up; then
    break
  fi
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
done
if ! $up; then
  echo "error: openbox did not start on $DISPLAY" >&2
  exit 1
fi
QT_QPA_PLATFORM=xcb ctest --test-dir "$build" -L x11 --output-on-failure --timeout 300
