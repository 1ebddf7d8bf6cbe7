#!/bin/sh
# Checks a built zeldb.dll from its PE headers (objdump -p, objdump -h):
#   - it exports exactly the seven undecorated names, with ordinals 1 to 7;
#   - its entry point is DllInitialize;
#   - it imports from KERNEL32.dll, WINSPOOL.DRV and msvcrt.dll only (no C++
#     runtime or libgcc DLL);
#   - it has no writable section but the import address table, which the
#     loader fills (.idata): no .data, no .bss, no TLS.
# Usage: check_dll.sh DLL [OBJDUMP]
set -eu
dll=$1
objdump=${2:-objdump}
headers=$("$objdump" -p "$dll")
sections=$("$objdump" -h "$dll")
fail=0
complain() { echo "$dll: $*" >&2; fail=1; }

# "ORDINAL NAME" for every named export, ordinals with the table's base.
exports=$(printf '%s\n' "$headers" | awk '
    /^Ordinal Base/ { base = $3 }
    /^\[Ordinal\/Name Pointer\] Table/ { named = 1; next }
    named && /^[ \t]*$/ { named = 0 }
    named { gsub(/[][]/, " "); print $1 + base, $2 }' | sort -n)
expected="1 ZEL_AccessRootDataBase
2 ZEL_AccessDrvDataBase
3 ZEL_AccessLMDataBase
4 ZEL_AccessMntDataBase
5 ZEL_AccessPADataBase
6 ZEL_AccessSMDataBase
7 DllInitialize"
[ "$exports" = "$expected" ] || complain "exports (ordinal name) are
$exports
expected
$expected"
count=$(printf '%s\n' "$headers" | awk '/Export Address Table[ \t]+[0-9a-fA-F]+$/ { print $NF; exit }')
[ -n "$count" ] && [ $((0x$count)) = 7 ] || complain "the export address table holds 0x$count entries, not 7"

entry=$(printf '%s\n' "$headers" | awk '/^AddressOfEntryPoint/ { print tolower($2) }' | sed 's/^0*//')
init=$(printf '%s\n' "$headers" | awk '
    /^Export Address Table -- Ordinal Base/ { eat = 1; next }
    eat && /^[ \t]*$/ { eat = 0 }
    eat && /\+base\[ *7\]/ { print tolower($(NF-2)) }' | sed 's/^0*//')
[ -n "$entry" ] && [ "$entry" = "$init" ] || complain "entry point $entry is not DllInitialize ($init)"

imports=$(printf '%s\n' "$headers" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
for name in $imports; do
    case $name in
    kernel32.dll | winspool.drv | msvcrt.dll) ;;
    *) complain "imports from $name" ;;
    esac
done

# Every section but .idata must be read-only (objdump -h prints the flags on
# the line after the section's name).
writable=$(printf '%s\n' "$sections" | awk '
    /^ *[0-9]+ / { name = $2; next }
    name != "" && !/READONLY/ && name != ".idata" { print name }
    { name = "" }')
[ -z "$writable" ] || complain "writable sections: $writable"

[ $fail = 0 ] || exit 1
size=$(wc -c <"$dll")
echo "$dll: 7 exports by name and ordinal, entry DllInitialize, imports $(echo $imports | tr ' ' ','), no writable data, $size bytes"
