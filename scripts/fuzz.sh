#!/usr/bin/env bash
# Runs each libFuzzer target for a while (default 60 s each) on a copy of its corpus, one process
# at a time. New interesting inputs land in build-asan/fuzz-corpus/; fold the useful ones back
# with -merge=1 into fuzz/corpus/ (see fuzz/README.md, which also records how long each target
# has run and what it found).
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     targets: tagged_file roster_load roster_mutate
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(tagged_file roster_load roster_mutate)

bash scripts/install-deps.sh
CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-O1" -DKESTROVA_SANITIZE=ON -DKESTROVA_FUZZ=ON >/dev/null
cmake --build build-asan -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KESTROVA_USER_CONFIG_DIR="$work/user" KESTROVA_MACHINE_CONFIG_DIR="$work/machine"
# Every save syncs to disk; on a memory file system that costs nothing, elsewhere it is most of
# the time of each run.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
for target in "${targets[@]}"; do
    corpus=build-asan/fuzz-corpus/$target
    mkdir -p "$corpus"
    cp -n fuzz/corpus/$target/* "$corpus"/ 2>/dev/null || true
    extra=()
    # Its inputs are streams of choices; keeping them printable keeps the corpus text files.
    # Every length up to 64 from the start: a run is slow, and the length would otherwise grow
    # too slowly to reach inputs that rewrite several references at once.
    [ "$target" = roster_mutate ] && extra=(-only_ascii=1 -timeout=20 -len_control=0 -max_len=64)
    ./build-asan/fuzz/fuzz_$target -max_total_time="$seconds" -rss_limit_mb=2048 \
        "${extra[@]}" "$corpus"
done
