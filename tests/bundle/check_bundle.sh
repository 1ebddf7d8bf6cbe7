#!/bin/sh
# The Windows bundle as a user gets it.  cpack makes zeldb-VERSION-windows.zip
# from the build; then:
#   - the zip holds exactly the expected files;
#   - both DLLs pass tests/check_dll.sh, are of their architecture, carry a
#     version resource with the project version (read back with windres),
#     and the 32-bit one stays within 64 KiB;
#   - the bundle's zeldb.exe answers a query and zeldbc.exe checks the
#     shipped description, under Wine.
# Usage: check_bundle.sh BUILD_DIR SOURCE_DIR VERSION WINE_RUN
set -eu
build=$1
src=$2
version=$3
winerun=$4
name=zeldb-$version-windows
work=$build/bundle-test
rm -rf "$work"
mkdir -p "$work"
fail=0
complain() { echo "$*"; fail=1; }

(cd "$build" && cpack -G ZIP -B "$work" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"; echo "cpack failed"; exit 1; }
zip=$work/$name.zip
[ -f "$zip" ] || { echo "cpack made no $name.zip"; exit 1; }

listing=$(cd "$work" && cmake -E tar tf "$zip" | grep -v '/$' | sort)
expected=$(sort <<LIST
$name/LICENSE
$name/README.txt
$name/bin/zeldb.exe
$name/bin/zeldbc.exe
$name/doc/README.md
$name/doc/cli.md
$name/doc/description-language.md
$name/include/zeldb/zeldb.h
$name/x64/libzeldb.dll.a
$name/x64/zeldb.def
$name/x64/zeldb.dll
$name/x86/libzeldb.dll.a
$name/x86/zeldb.def
$name/x86/zeldb.dll
LIST
)
[ "$listing" = "$expected" ] || complain "the bundle holds
$listing
expected
$expected"
(cd "$work" && cmake -E tar xf "$zip")
root=$work/$name

# check_dll_file TRIPLE FORMAT DIR
check_dll_file() {
    dll=$root/$3/zeldb.dll
    [ -f "$dll" ] || { complain "no $3/zeldb.dll"; return; }
    "$1-objdump" -f "$dll" | grep -q "file format $2\$" || complain "$3/zeldb.dll is not $2"
    sh "$src/tests/check_dll.sh" "$dll" "$1-objdump" >/dev/null || complain "$3/zeldb.dll fails check_dll.sh"
    rc=$("$1-windres" -i "$dll" -O rc 2>&1) || { complain "$3/zeldb.dll: windres cannot read it: $rc"; return; }
    numbers="$(echo "$version" | sed "s/\./, /g"), 0"
    for line in "FILEVERSION $numbers" "PRODUCTVERSION $numbers" "VALUE \"FileVersion\", \"$version\"" \
                "VALUE \"ProductVersion\", \"$version\"" "VALUE \"ProductName\", \"zeldb\"" \
                "VALUE \"FileDescription\", \"zeldb printer-model capability database"; do
        printf '%s\n' "$rc" | grep -qF "$line" || complain "$3/zeldb.dll: the version resource lacks $line"
    done
}
check_dll_file i686-w64-mingw32 pei-i386 x86
check_dll_file x86_64-w64-mingw32 pei-x86-64 x64
size=$(wc -c <"$root/x86/zeldb.dll")
[ "$size" -le 65536 ] || complain "x86/zeldb.dll is $size bytes, over 64 KiB"

# The tools under Wine (Windows programs end their lines with CR LF).
# wine PROGRAM ARGS...: runs it; its output, without the CRs, in $out.
wine() {
    status=0
    "$winerun" "$@" >"$work/out" 2>&1 || status=$?
    out=$(tr -d '\r' <"$work/out")
    return $status
}
cp "$src/content/shipped.zdl" "$work/shipped.zdl"
cd "$work"
wine "$root/bin/zeldb.exe" query drv 0x1003 -i 28=9 || complain "zeldb.exe query fails ($status)"
for line in "result: DBR_OK (0)" "[0]       21000  0x00005208" "[1]       29700  0x00007404"; do
    printf '%s\n' "$out" | grep -qF "$line" ||
        complain "zeldb.exe query drv 0x1003 -i 28=9 does not print '$line':
$out"
done
if ! wine "$root/bin/zeldbc.exe" check shipped.zdl || [ -n "$out" ]; then
    complain "zeldbc.exe check shipped.zdl: status $status, $out"
fi
wine "$root/bin/zeldb.exe" --version || true
[ "$out" = "zeldb $version
database 1.32" ] || complain "zeldb.exe --version prints: $out"
wine "$root/bin/zeldbc.exe" --version || true
[ "$out" = "zeldbc $version" ] || complain "zeldbc.exe --version prints: $out"

[ $fail = 0 ] || exit 1
echo "$name.zip: $(echo "$listing" | wc -l) files; DLLs checked (x86 $size bytes); tools run under Wine"
