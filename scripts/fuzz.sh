#!/usr/bin/env bash
# Runs each libFuzzer target for a while (default 60 s each) on a copy of its corpus.
# New interesting inputs land in build-asan/fuzz-corpus/; copy the useful ones into fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

bash scripts/install-deps.sh
CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-O1" -DKESTROVA_SANITIZE=ON -DKESTROVA_FUZZ=ON >/dev/null
cmake --build build-asan -j "$(nproc)" --target fuzz_tagged_file fuzz_roster_load

work=$(mktemp -d)
export KESTROVA_USER_CONFIG_DIR="$work/user" KESTROVA_MACHINE_CONFIG_DIR="$work/machine"
for target in tagged_file roster_load; do
    corpus=build-asan/fuzz-corpus/$target
    mkdir -p "$corpus"
    cp -n fuzz/corpus/$target/* "$corpus"/ 2>/dev/null || true
    ./build-asan/fuzz/fuzz_$target -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus"
done
rm -rf "$work"
