#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   0. the check of the includes against the layers (scripts/check_layers.py)
#      and of the layout (clang-format, .clang-format);
#   1. the full build (core, GUI under Qt's offscreen platform), all tests
#      but those that need a window manager, and clang's thread-safety
#      analysis over every source file of that build that includes the lock
#      annotations (scripts/thread_safety.py);
#   2. those (CTest label "x11") on a virtual X display with openbox;
#   3. the core tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
#   4. the multi-threaded tests under ThreadSanitizer (only they are built);
#   5. the fuzz targets, each for a bounded time, when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

step() { printf '\n=== %s (%s) ===\n' "$*" "$(date +%T)"; }

step "layers of the includes"
python3 scripts/check_layers.py

step "layout of the sources"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

step "build and test"
# The program's optimisation (RelWithDebInfo's -O2) without its debug
# information, which takes a fifth of the build's time on two cores; the
# sanitizer builds below keep theirs.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DULMATRA_GUI=ON -DULMATRA_TESTS=ON -DULMATRA_BENCH=ON -DULMATRA_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --timeout 600 -LE x11

step "thread-safety analysis of the sources that include the lock annotations"
python3 scripts/thread_safety.py build "$jobs"

step "window-manager tests under Xvfb with openbox"
xvfb-run -a -s '-screen 0 1280x1024x24' scripts/x11_tests.sh build

step "core tests under address and undefined-behaviour sanitizers"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DULMATRA_GUI=OFF -DULMATRA_WERROR=ON \
  -DULMATRA_SANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --timeout 900

step "threaded tests under thread sanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULMATRA_GUI=OFF -DULMATRA_WERROR=ON \
  -DULMATRA_SANITIZE=thread
cmake --build build-tsan -j "$jobs" --target ulmatra_thread_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -j "$jobs" -L threads --timeout 900

if compgen -G "tests/fuzz/*.cpp" >/dev/null; then
  step "fuzz targets, bounded time"
  CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULMATRA_GUI=OFF \
    -DULMATRA_TESTS=OFF -DULMATRA_FUZZ=ON
  cmake --build build-fuzz -j "$jobs"
  scripts/fuzz.sh build-fuzz "${ULMATRA_FUZZ_SECONDS:-30}"
fi

step "all tests passed"
