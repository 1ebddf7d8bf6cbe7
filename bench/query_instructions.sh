#!/bin/sh
# Instructions per call of each bench query under callgrind: the count at
# 1000 calls less the count at 0 calls, over 1000.  Usage:
# bench/query_instructions.sh BUILD_DIR (the `bench` preset's, by default).
set -eu
[ -x "${1:-build/bench}/bench/zeldb_query_instructions" ] || { echo "no zeldb_query_instructions under ${1:-build/bench}" >&2; exit 2; }
bin=${1:-build/bench}/bench/zeldb_query_instructions
names="root_text_0002 drv_paper_1003 lm_nested_2001 drv_print_mode_1008 drv_parameter_set_101E_row0
drv_parameter_set_101E_row205 drv_composite_1019_size drv_composite_1019_full drv_option_list_1011
drv_option_list_1016 sm_last_key_6011 drv_computed_1032"
count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin" "$1" "$2" 2>&1 |
        sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
for n in $names; do
    a=$(count "$n" 0)
    b=$(count "$n" 1000)
    echo "$n $(( (b - a) / 1000 ))"
done
