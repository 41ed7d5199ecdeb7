#!/usr/bin/env bash
# Installs what is missing, builds Ulmatra and starts it.
# Arguments are passed to the program (a document path, /STARTDACS ...).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULMATRA_GUI=ON
# Only the program: the tests and benchmarks are built by scripts/test.sh.
cmake --build build -j "$jobs" --target ulmatra

# The program opens windows: without a desktop session Qt would only print
# a stack of errors, so say what is needed instead.
case "${QT_QPA_PLATFORM:-}" in
  "" | xcb* | wayland*)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      cat >&2 <<'TEXT'
Ulmatra needs a desktop session to show its windows, and there is none here
(neither DISPLAY nor WAYLAND_DISPLAY is set).

Start it from a terminal inside your desktop session, or, on a machine without
a display, under a virtual X server (Debian package xvfb):

  xvfb-run -a -s '-screen 0 1280x800x24' scripts/run.sh [document.plh] [/STARTDACS] [/STARTCLOCK]
TEXT
      exit 1
    fi
    ;;
esac
exec build/app/ulmatra "$@"
