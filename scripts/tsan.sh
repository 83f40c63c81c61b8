#!/usr/bin/env bash
# Builds the engine tests with ThreadSanitizer (clang) and runs them: Auto Fill's workers make
# passes at the same time, each on its own copy of the roster, and must share nothing that any
# of them writes. Only the core and its tests are built (a few minutes); BUILD_DIR names the
# tree (default build-tsan). Extra arguments go to the test program (e.g. --gtest_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build-tsan}
jobs=$(nproc 2>/dev/null || echo 2)
export LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-O1" -DKESTROVA_TSAN=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target engine_tests
# Qt is not built with the sanitizer: what its own library does inside is left out.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp" \
    "$build/tests/engine/engine_tests" "$@"
