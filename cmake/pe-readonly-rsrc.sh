#!/bin/sh
# Makes the .rsrc section of a PE image (a DLL) read-only, as resources are:
# GNU ld marks the resource compiler's section writable, and no option of the
# binutils changes that.  Clears IMAGE_SCN_MEM_WRITE (0x80000000) in the
# section header's Characteristics, in place, and sets the image's checksum
# again (as the linker computed it: 16-bit one's-complement sum of the file
# with the checksum field left out, plus the file's length).
# Usage: pe-readonly-rsrc.sh IMAGE
set -eu
f=$1
u16() { od -An -tu2 -j "$1" -N2 "$f" | tr -d ' '; }
u32() { od -An -tu4 -j "$1" -N4 "$f" | tr -d ' '; }
# put32 OFFSET VALUE: writes VALUE little-endian at OFFSET.
put32() {
    # shellcheck disable=SC2059 # the format is four octal escapes
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($2 & 255)) $(($2 >> 8 & 255)) \
                     $(($2 >> 16 & 255)) $(($2 >> 24 & 255)))" |
        dd of="$f" bs=1 seek="$1" conv=notrunc 2>/dev/null
}
pe=$(u32 60)
[ "$(dd if="$f" bs=1 skip="$pe" count=4 2>/dev/null | od -An -c | tr -d ' ')" = 'PE\0\0' ] ||
    { echo "pe-readonly-rsrc.sh: $f is not a PE image" >&2; exit 1; }
sections=$(u16 $((pe + 6)))
table=$((pe + 24 + $(u16 $((pe + 20)))))
i=0
while [ $i -lt "$sections" ]; do
    header=$((table + 40 * i))
    if [ "$(dd if="$f" bs=1 skip=$header count=8 2>/dev/null | tr -d '\0')" = .rsrc ]; then
        put32 $((header + 36)) $(($(u32 $((header + 36))) & 0x7FFFFFFF))
    fi
    i=$((i + 1))
done
checksum=$(od -An -v -tu2 "$f" | awk -v skip=$(((pe + 88) / 2)) -v size="$(wc -c <"$f")" '
    { for (i = 1; i <= NF; i++) {
          if (n != skip && n != skip + 1) { s += $i; s = s % 65536 + int(s / 65536) }
          n++ } }
    END { s = s % 65536 + int(s / 65536); print s + size }')
put32 $((pe + 88)) "$checksum"
