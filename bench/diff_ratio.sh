#!/bin/sh
# diff_ratio.sh BUILD [LIMIT] - how long `zeldb diff` takes on the shipped
# description against a copy with one leaf of 0x1019 changed (the paper
# piece of its command sequence, one byte), next to the time `zeldbc
# compile` takes on the shipped description alone.  Prints both CPU times
# (user and system, best of three) and their ratio; exits 1 when the ratio
# is above LIMIT (default 3): a diff should cost what the change reaches,
# not every setting of the key.  BUILD is a build folder (build/tool,
# build/release): its tools/cli/zeldb and tools/cli/zeldbc are run.
set -eu
build=$1
limit=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/content/shipped.zdl" "$work/a.zdl"
# the command piece of paper size 9 (first in its guard), last byte 00 -> FF
awk '/^    guard 9 \{/ { g = 1 }
     g && /command_part: bytes/ && !done { sub(/00>$/, "FF>"); done = 1 }
     { print }' "$work/a.zdl" >"$work/b.zdl"
cmp -s "$work/a.zdl" "$work/b.zdl" && { echo "diff_ratio.sh: the leaf was not found" >&2; exit 2; }

best() { # COMMAND...: the least user+system seconds of three runs
    b=
    for _ in 1 2 3; do
        /usr/bin/time -o "$work/time" -f '%U %S' "$@" >/dev/null 2>&1 || :
        t=$(tail -1 "$work/time" | awk '{ print $1 + $2 }')
        if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$t; fi
    done
    echo "$b"
}
compile=$(best "$build/tools/cli/zeldbc" compile "$work/a.zdl" -o "$work/a.img")
diff=$(best "$build/tools/cli/zeldb" diff "$work/a.zdl" "$work/b.zdl")
ratio=$(awk -v d="$diff" -v c="$compile" 'BEGIN { printf "%.1f", c > 0 ? d / c : 0 }')
echo "compile ${compile} s, diff ${diff} s, ratio ${ratio} (limit ${limit})"
awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r <= l) }'
