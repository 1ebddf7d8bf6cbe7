#!/bin/sh
# report.sh RESULTS OUT - the tables and plots of docs/performance.md from
# the benchmarks' JSON output (medians of repetitions).
#
# RESULTS holds before_side.json, after_side.json (zeldb_bench) and
# before_engine.json, after_engine.json (zeldb_engine_bench), each written
# with --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
# --benchmark_out=FILE.  Prints the ratio table and the allocation table as
# Markdown and writes one SVG plot per scaling series into OUT.  Needs jq and
# gnuplot (Debian: jq, gnuplot-nox).
set -eu
results=$1
out=$2
mkdir -p "$out"

median() { # FILE FIELD: "name<TAB>value" of each median row
    jq -r --arg f "$2" '.benchmarks[] | select(.aggregate_name=="median")
        | [(.run_name | sub("/manual_time$"; "")), (.[$f] // "")] | @tsv' "$1"
}

echo "| Query | zeldb ns before | x map before | zeldb ns after | x map after | x floor after |"
echo "|---|---:|---:|---:|---:|---:|"
median "$results/before_side.json" zeldb_ns | sort -t "$(printf '\t')" -k1,1 >"$out/.bz"
median "$results/before_side.json" x_map | sort -t "$(printf '\t')" -k1,1 >"$out/.bm"
median "$results/after_side.json" zeldb_ns | sort -t "$(printf '\t')" -k1,1 >"$out/.az"
median "$results/after_side.json" x_map | sort -t "$(printf '\t')" -k1,1 >"$out/.am"
median "$results/after_side.json" x_floor | sort -t "$(printf '\t')" -k1,1 >"$out/.af"
join -t "$(printf '\t')" "$out/.bz" "$out/.bm" | join -t "$(printf '\t')" - "$out/.az" |
    join -t "$(printf '\t')" - "$out/.am" | join -t "$(printf '\t')" - "$out/.af" |
    awk -F '\t' '{ printf "| %s | %.0f | %.2f | %.0f | %.2f | %.1f |\n", $1, $2, $3, $4, $5, $6 }'
echo
echo "| Query | allocations per call before | after |"
echo "|---|---:|---:|"
median "$results/before_engine.json" allocs_per_call | grep '^Allocations/' | sed 's#^Allocations/##' | sort -t "$(printf '\t')" -k1,1 >"$out/.ba"
median "$results/after_engine.json" allocs_per_call | grep '^Allocations/' | sed 's#^Allocations/##' | sort -t "$(printf '\t')" -k1,1 >"$out/.aa"
join -t "$(printf '\t')" "$out/.ba" "$out/.aa" | awk -F '\t' '{ printf "| %s | %g | %g |\n", $1, $2, $3 }'
rm -f "$out"/.b? "$out"/.a?

# One plot per scaling series: cost per unit (ns) against the series'
# argument, before and after.
plot() { # SERIES COUNTER XLABEL YLABEL
    for when in before after; do
        jq -r --arg s "$1/" --arg c "$2" '.benchmarks[] | select(.aggregate_name=="median")
            | select(.run_name | startswith($s))
            | [(.run_name | split("/")[1] | tonumber | if $s == "DirectoryPosition/" then . + 1 else . end),
               (if $c == "cpu_time" then .cpu_time else .[$c] * 1e9 end)] | @tsv' \
            "$results/${when}_engine.json" >"$out/$1.$when.dat"
    done
    gnuplot <<GP
set terminal svg size 640,400 font "sans,11"
set output "$out/$1.svg"
set title "$1"
set xlabel "$3"
set ylabel "$4"
set logscale x 2
set logscale y
set key top left
set grid
plot "$out/$1.before.dat" using 1:2 with linespoints title "before", \
     "$out/$1.after.dat" using 1:2 with linespoints title "after"
GP
    rm -f "$out/$1.before.dat" "$out/$1.after.dat"
}
plot ListItems ns_per_item "items in the list (key 0x1011 shape)" "ns per item"
plot CompositeParts ns_per_part "parts of the composite" "ns per part"
plot DirectoryPosition cpu_time "position of the key in a directory of 4096 (+1)" "ns per call"
plot SwitchDepth ns_per_level "nested switches" "ns per level"
