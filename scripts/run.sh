#!/usr/bin/env bash
# Installs what is needed, builds Kestrova and opens the sample roster in its window.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_TESTS=OFF >/dev/null
cmake --build build-run -j "$(nproc 2>/dev/null || echo 2)" --target kestrova kestrova-cli

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: showing the sample roster with kestrova-cli instead of the window." >&2
    exec ./build-run/app/kestrova-cli info examples/Sample.ros
fi
exec ./build-run/app/kestrova examples/Sample.ros
