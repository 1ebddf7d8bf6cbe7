#!/bin/sh
# Fails when content/shipped_image.cpp is not what `zeldbc emit` makes of
# content/shipped.zdl.  Skipped (77) while there is no description.
set -eu
zeldbc=$1
dir=$2
[ -f "$dir/shipped.zdl" ] || { echo "no content/shipped.zdl: nothing to check"; exit 77; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$zeldbc" emit "$dir/shipped.zdl" -o "$out"
if [ ! -f "$dir/shipped_image.cpp" ] || ! cmp -s "$out" "$dir/shipped_image.cpp"; then
    echo "content/shipped_image.cpp is out of date with content/shipped.zdl;" >&2
    echo "run: cmake --build --preset debug --target regenerate-content" >&2
    exit 1
fi
