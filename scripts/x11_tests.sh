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
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null || true' EXIT
# The window manager is up once it answers for its desktops.
for _ in $(seq 100); do
  xdotool get_num_desktops >/dev/null 2>&1 && break
  sleep 0.1
done
if ! xdotool get_num_desktops >/dev/null 2>&1; then
  echo "error: openbox did not start on $DISPLAY" >&2
  exit 1
fi
QT_QPA_PLATFORM=xcb ctest --test-dir "$build" -L x11 --output-on-failure --timeout 300
