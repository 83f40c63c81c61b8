#!/usr/bin/env bash
# Installs what is needed, builds Kestrova twice (normal, and with AddressSanitizer and
# UndefinedBehaviorSanitizer under clang) and runs every test in both builds; then the engine's
# tests once more under ThreadSanitizer (scripts/tsan.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
export LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen

echo "== build (gcc)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j "$jobs"
echo "== tests (gcc)"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== build (clang, address and undefined behaviour sanitizers, fuzz targets)"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-O1" -DKESTROVA_SANITIZE=ON -DKESTROVA_FUZZ=ON >/dev/null
cmake --build build-asan -j "$jobs"
echo "== tests (sanitizers)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== build and tests (clang, thread sanitizer: the engine and Auto Fill's workers)"
BUILD_DIR=build-tsan bash scripts/tsan.sh
