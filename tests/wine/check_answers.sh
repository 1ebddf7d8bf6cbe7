#!/bin/sh
# The answer sweep of zeldb.dll, run by a C caller under Wine, against the
# same sweep of the Linux library: every line (result, size word, buffer
# bytes) must be the same.  The caller itself fails when an export is
# missing by name or by ordinal, or (32-bit) a call breaks the stdcall
# contract.  Exit 77 (skipped) where the machine cannot run Wine programs
# of BITS.
# Usage: check_answers.sh WINE_RUN BITS WINDOWS_SWEEP LINUX_SWEEP
set -eu
winerun=$1
bits=$2
winsweep=$3
linuxsweep=$4
. "$(dirname "$0")/can_run.sh"
can_run_wine "$bits" || exit 77
[ -x "$linuxsweep" ] || {
    echo "no $linuxsweep: build the debug preset first (or set ZELDB_NATIVE_BUILD_DIR)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

start=$(date +%s)
"$linuxsweep" "$tmp/linux.txt" || { echo "the Linux sweep fails"; exit 1; }
mid=$(date +%s)
# The caller writes to the file's Unix name, which Wine's Z: drive maps.
status=0
"$winerun" "$winsweep" "$tmp/wine.txt" >"$tmp/wine.log" 2>&1 || status=$?
end=$(date +%s)
if [ $status != 0 ]; then
    cat "$tmp/wine.log"; echo "the $bits-bit sweep under Wine exits with $status"; exit 1
fi
lines=$(wc -l <"$tmp/linux.txt")
[ "$lines" -gt 1000 ] || { echo "the Linux sweep printed only $lines lines"; exit 1; }
if ! cmp -s "$tmp/linux.txt" "$tmp/wine.txt"; then
    echo "the $bits-bit zeldb.dll under Wine and the Linux library answer differently:"
    diff "$tmp/linux.txt" "$tmp/wine.txt" | head -20
    exit 1
fi
echo "$lines answers alike; Linux $((mid - start)) s, the $bits-bit zeldb.dll under Wine $((end - mid)) s"
