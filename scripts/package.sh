#!/usr/bin/env bash
# Makes the Debian package kestrova_VERSION_ARCH.deb with CPack.
#   bash scripts/package.sh                    installs what is needed, makes a release build in
#                                              build-package/ and the package beside it
#   bash scripts/package.sh BUILD_DIR OUT_DIR  packages an existing build into OUT_DIR
# Install the package with: sudo apt install ./build-package/kestrova_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ge 1 ]; then
    build=$1
    out=${2:-$build}
else
    bash scripts/install-deps.sh
    build=build-package
    out=build-package
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
        -DKESTROVA_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" \
        --target kestrova kestrova-cli tolvar kestrova_desktop_files
fi
[ -f "$build/CPackConfig.cmake" ] || { echo "no CPack configuration in $build" >&2; exit 2; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; exit 1; }
ls "$out"/kestrova_*.deb
