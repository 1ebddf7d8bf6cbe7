#!/bin/sh
# Line coverage of the library code (api, engine, computed, drv, platform)
# by the fuzz targets: builds the fuzz-coverage preset, runs every target once
# over its seeds (run.sh seeds) and over what earlier runs of the fuzz preset
# found (build/fuzz/fuzz/work/TARGET/corpus), and prints llvm-cov's report.
set -eu
cd "$(dirname "$0")/.."
cmake --preset fuzz-coverage >/dev/null
cmake --build --preset fuzz-coverage >/dev/null
out=build/fuzz-coverage/profiles
rm -rf "$out" && mkdir -p "$out"
objects=""
for t in $(cat build/fuzz-coverage/fuzz/targets); do
    bin=build/fuzz-coverage/fuzz/fuzz_$t
    # shellcheck disable=SC2046
    set -- $(fuzz/run.sh seeds "$t")
    [ -d build/fuzz/fuzz/work/$t/corpus ] && set -- "$@" build/fuzz/fuzz/work/$t/corpus
    # Each input once; -runs=0 replays the directories without mutating.
    LLVM_PROFILE_FILE="$out/$t-%p.profraw" "$bin" -runs=0 "$@" >/dev/null 2>&1 || true
    if [ -z "$objects" ]; then objects=$bin; else objects="$objects -object $bin"; fi
done
llvm-profdata-14 merge -o "$out/all.profdata" "$out"/*.profraw
# shellcheck disable=SC2086
llvm-cov-14 report $objects -instr-profile="$out/all.profdata" \
    api engine computed drv platform
