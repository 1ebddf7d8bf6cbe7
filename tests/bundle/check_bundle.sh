#!/bin/sh
# The Windows bundle as a user gets it.  cpack makes zeldb-VERSION-windows.zip
# from the build; then:
#   - the zip holds exactly the expected files;
#   - both DLLs pass tests/check_dll.sh, are of their architecture, carry a
#     version resource with the project version (read back with windres),
#     and the 32-bit one stays within 64 KiB; zeldb.exe and zeldbc.exe
#     carry version resources too;
#   - the MSVC import libraries (zeldb.lib) are of their architecture and
#     import exactly the DLL's exports by their undecorated names (x86: the
#     stdcall-decorated symbols, name type "undecorate");
#   - lld-link links a program without C runtime against each zeldb.lib,
#     and the x64 one runs under Wine;
#   - the bundle's CMake package builds a MinGW program for x64 and x86,
#     and the x64 one runs under Wine;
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
$name/doc/CHANGELOG.md
$name/doc/cli.md
$name/doc/description-language.md
$name/examples/CMakeLists.txt
$name/examples/paper_sizes.c
$name/include/zeldb/keys.h
$name/include/zeldb/zeldb.h
$name/include/zeldb/zeldb_version.h
$name/lib/cmake/zeldb/zeldbConfig.cmake
$name/lib/cmake/zeldb/zeldbConfigVersion.cmake
$name/x64/libzeldb.dll.a
$name/x64/zeldb.def
$name/x64/zeldb.dll
$name/x64/zeldb.lib
$name/x86/libzeldb.dll.a
$name/x86/zeldb.def
$name/x86/zeldb.dll
$name/x86/zeldb.lib
LIST
)
[ "$listing" = "$expected" ] || complain "the bundle holds
$listing
expected
$expected"
(cd "$work" && cmake -E tar xf "$zip")
root=$work/$name

# README.txt's list of what is in the folder names every file of the zip
# (a name ending in \ names a folder and all below it), and names nothing
# that is not there.
readme_list=$(tr -d '\r' <"$root/README.txt" |
              sed -n '/^What is in this folder/,/^Both DLLs/s/^  \([^ ][^ ]*\).*/\1/p' | tr '\\' /)
[ -n "$readme_list" ] || complain "README.txt has no list of what is in the folder"
for f in $(printf '%s\n' "$listing" | sed "s|^$name/||"); do
    named=no
    for entry in $readme_list; do
        case $f in "$entry" | "${entry%/}"/*) named=yes ;; esac
    done
    [ $named = yes ] || complain "README.txt does not name $f"
done
for entry in $readme_list; do
    [ -e "$root/$entry" ] || complain "README.txt names $entry, which the zip does not hold"
done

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
for exe in zeldb zeldbc; do
    rc=$(x86_64-w64-mingw32-windres -i "$root/bin/$exe.exe" -O rc 2>&1) ||
        { complain "bin/$exe.exe: windres cannot read it: $rc"; continue; }
    for line in "FILEVERSION $(echo "$version" | sed "s/\./, /g"), 0" "VALUE \"FileVersion\", \"$version\"" \
                "VALUE \"OriginalFilename\", \"$exe.exe\""; do
        printf '%s\n' "$rc" | grep -qF "$line" || complain "bin/$exe.exe: the version resource lacks $line"
    done
done

# The MSVC import libraries: every import of zeldb.lib, as llvm-readobj
# shows it, against the DLL's export table.
# check_msvc_lib DIR MACHINE NAMETYPE: the DLL's exports, one a line.
check_msvc_lib() {
    lib=$root/$1/zeldb.lib
    [ -f "$lib" ] || { complain "no $1/zeldb.lib"; return; }
    readobj=$(llvm-readobj "$lib" 2>&1) || { complain "$1/zeldb.lib: llvm-readobj fails: $readobj"; return; }
    printf '%s\n' "$readobj" | grep -q "^Format: COFF-$2\$" || complain "$1/zeldb.lib is not COFF-$2"
    types=$(printf '%s\n' "$readobj" | sed -n 's/^Name type: //p' | sort -u)
    [ "$types" = "$3" ] || complain "$1/zeldb.lib imports with name type '$types', not '$3'"
    # The names imported: a symbol without __imp_, its cdecl underscore and
    # its @N decoration taken off where the name type says so.
    imported=$(printf '%s\n' "$readobj" | sed -n 's/^Symbol: //p' | grep -v '^__imp_' |
               if [ "$3" = undecorate ]; then sed -e 's/^_//' -e 's/@[0-9]*$//'; else cat; fi | sort)
    exported=$(x86_64-w64-mingw32-objdump -p "$root/$1/zeldb.dll" |
               sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/{/Table$/d;s/.*\] //p;}' | sort)
    [ -n "$exported" ] && [ "$imported" = "$exported" ] ||
        complain "$1/zeldb.lib imports
$imported
but $1/zeldb.dll exports
$exported"
    if [ "$3" = undecorate ]; then
        symbols=$(printf '%s\n' "$readobj" | sed -n 's/^Symbol: //p' | grep -v '^__imp_' | sort | tr '\n' ' ')
        case $symbols in
        *"_ZEL_AccessRootDataBase@20 "*) ;;
        *) complain "$1/zeldb.lib lacks the stdcall symbol _ZEL_AccessRootDataBase@20: $symbols" ;;
        esac
    fi
}
check_msvc_lib x64 x86-64 name
check_msvc_lib x86 i386 undecorate

# A program without C runtime, compiled to COFF by MinGW's gcc and linked by
# lld-link against zeldb.lib alone; the exit code of its entry point is the
# outcome.  x86 is linked (its names must resolve); x64 also runs.
for arch in x64 x86; do
    case $arch in
    x64) triple=x86_64-w64-mingw32 entry=zeldb_caller_entry machine=x64 seh= ;;
    x86) triple=i686-w64-mingw32 entry=zeldb_caller_entry@0 machine=x86 seh=-safeseh:no ;;
    esac
    obj=$work/msvc_caller_$arch.obj
    exe=$work/msvc_caller_$arch.exe
    if ! out=$("$triple-gcc" -c -O1 -ffreestanding -fno-stack-protector -fno-builtin -mno-stack-arg-probe \
                 -Wall -Werror -I"$root/include" "$src/tests/bundle/msvc_caller.c" -o "$obj" 2>&1); then
        complain "msvc_caller.c ($arch) does not compile: $out"
        continue
    fi
    # shellcheck disable=SC2086 # $seh is one option or none
    if ! out=$(lld-link -nologo -machine:$machine $seh -entry:$entry -subsystem:console -nodefaultlib \
                 -out:"$exe" "$obj" "$root/$arch/zeldb.lib" 2>&1); then
        complain "lld-link cannot link a program against $arch/zeldb.lib: $out"
        continue
    fi
    "$triple-objdump" -p "$exe" | grep -qE '^[[:space:]]+[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+ZEL_AccessDrvDataBase$' ||
        complain "the program linked against $arch/zeldb.lib does not import ZEL_AccessDrvDataBase by that name"
    if [ $arch = x64 ]; then
        cp "$root/x64/zeldb.dll" "$work/"
        status=0
        "$winerun" "$exe" >"$work/out" 2>&1 || status=$?
        [ $status = 0 ] || complain "the program linked against x64/zeldb.lib exits with $status: $(cat "$work/out")"
        rm -f "$work/zeldb.dll"
    fi
done

# The CMake package: a MinGW project finds zeldb::zeldb in the bundle, for
# x64 and for x86; the x64 program runs.
for arch in x64 x86; do
    case $arch in
    x64) toolchain=toolchain-mingw-x86_64.cmake ;;
    x86) toolchain=toolchain-mingw-i686.cmake ;;
    esac
    pkgbuild=$work/package-$arch
    if cmake -S "$src/tests/bundle/package" -B "$pkgbuild" -Dzeldb_DIR="$root/lib/cmake/zeldb" \
            -DCMAKE_TOOLCHAIN_FILE="$src/cmake/$toolchain" \
            >"$pkgbuild.log" 2>&1 && cmake --build "$pkgbuild" >>"$pkgbuild.log" 2>&1; then
        grep -rqF "$root/$arch/libzeldb.dll.a" "$pkgbuild/CMakeFiles/consumer.dir" ||
            complain "the CMake package ($arch) does not link $arch/libzeldb.dll.a"
        if [ $arch = x64 ]; then
            status=0
            "$winerun" "$pkgbuild/consumer.exe" >"$work/out" 2>&1 || status=$?
            out=$(tr -d '\r' <"$work/out")
            [ $status = 0 ] && [ "$out" = "21000 29700" ] ||
                complain "the CMake package's x64 program: status $status, '$out'"
        fi
    else
        cat "$pkgbuild.log"
        complain "the bundle's CMake package does not build a MinGW $arch program"
    fi
done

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
echo "$name.zip: $(echo "$listing" | wc -l) files; DLLs and import libraries checked (x86 $size bytes); lld-link, CMake package and tools run under Wine"
