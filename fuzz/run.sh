#!/bin/sh
# Runs the fuzz targets of the `fuzz` preset.
#   run.sh replay TARGET BINARY        every seed and regression input, once
#   run.sh run TARGET BINARY SECONDS   a bounded run on a working copy of the
#                                      corpus (new inputs and crash inputs land
#                                      in build/fuzz/fuzz/work/TARGET)
#   run.sh long [SECONDS]              every target for SECONDS each (600),
#                                      from build/fuzz; build the preset first
#   run.sh seeds TARGET                the directories of its seed inputs
# A crash, a sanitizer report, a breach of a checked promise, or one input
# that runs longer than 10 s fails the run.  The targets are those of
# fuzz/CMakeLists.txt, which writes their list beside the binaries.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

options() {
    echo "-timeout=10 -rss_limit_mb=2048"
    case $1 in dsl | include) echo "-dict=$here/dsl.dict" ;; esac
}

# The seed directories of a target: its corpus and, where the test suite
# holds inputs of the same kind, their folder (the descriptions of the test
# fixtures; the command-line tests' printer store).
seeds() {
    [ -d "$here/corpus/$1" ] && echo "$here/corpus/$1"
    fixtures=$(cd "$here/../tests/fixtures" && pwd)
    case $1 in
    dsl) echo "$fixtures" ;;
    printer_store) echo "$fixtures/cli" ;;
    esac
    true
}

inputs() {
    for d in $(seeds "$1") "$here/regressions/$1"; do
        [ -d "$d" ] && find "$d" -type f ! -name README
    done
    true
}

case "${1:-}" in
replay)
    target=$2 binary=$3
    log=$(dirname "$binary")/replay-$target.log
    # shellcheck disable=SC2046
    if ! "$binary" $(options "$target") $(inputs "$target") >"$log" 2>&1; then
        tail -40 "$log"
        echo "fuzz_$target: replay FAILED"
        exit 1
    fi
    echo "fuzz_$target: replayed $(inputs "$target" | wc -l) inputs"
    ;;
run)
    target=$2 binary=$3 seconds=$4
    work=$(dirname "$binary")/work/$target
    mkdir -p "$work/corpus"
    log=$work/last-run.log
    start=$(date +%s)
    # shellcheck disable=SC2046
    if ! "$binary" $(options "$target") -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$work/" "$work/corpus" $(seeds "$target") >"$log" 2>&1; then
        tail -40 "$log"
        echo "fuzz_$target: FAILED, crash input in $work/"
        exit 1
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
    echo "fuzz_$target: $execs executions in $(( $(date +%s) - start )) s, $cov"
    ;;
seeds)
    seeds "$2"
    ;;
long)
    seconds=${2:-600}
    bin=$here/../build/fuzz/fuzz
    for t in $(cat "$bin/targets"); do "$0" run "$t" "$bin/fuzz_$t" "$seconds"; done
    ;;
*)
    sed -n '2,12p' "$0"
    exit 2
    ;;
esac
