#!/bin/sh
# cmake --install into a fresh prefix, then an outside C program built
# against that prefix, once through find_package(zeldb) and once through
# pkg-config; each must run (finding libzeldb.so.1 through its own rpath to
# the prefix, no LD_LIBRARY_PATH) and print the paper size 21000 29700.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR LIBDIR CC
set -eu
build=$1
src=$2
libdir=$3
cc=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
unset LD_LIBRARY_PATH
fail=0
complain() { echo "$*"; fail=1; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || {
    cat "$tmp/install.log"; echo "cmake --install failed"; exit 1; }

for f in include/zeldb/zeldb.h "$libdir/libzeldb.so.1.0.0" bin/zeldb bin/zeldbc \
         share/man/man1/zeldb.1 share/man/man1/zeldbc.1 share/man/man5/zeldb-description.5 \
         "$libdir/cmake/zeldb/zeldbConfig.cmake" "$libdir/cmake/zeldb/zeldbConfigVersion.cmake" \
         "$libdir/pkgconfig/zeldb.pc"; do
    [ -f "$prefix/$f" ] || complain "not installed: $f"
done
[ "$(readlink "$prefix/$libdir/libzeldb.so")" = libzeldb.so.1 ] || complain "libzeldb.so is not a link to libzeldb.so.1"
[ "$(readlink "$prefix/$libdir/libzeldb.so.1")" = libzeldb.so.1.0.0 ] || complain "libzeldb.so.1 is not a link to libzeldb.so.1.0.0"
soname=$(objdump -p "$prefix/$libdir/libzeldb.so.1.0.0" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libzeldb.so.1 ] || complain "SONAME is '$soname', not libzeldb.so.1"
"$prefix/bin/zeldb" --version | grep -qx 'zeldb [0-9.]*' || complain "installed zeldb --version fails"
"$prefix/bin/zeldbc" --version | grep -qx 'zeldbc [0-9.]*' || complain "installed zeldbc --version fails"

# check_consumer HOW PROGRAM: runs it and looks at its answer and its link.
check_consumer() {
    out=$("$2" 2>&1) || { complain "$1: the program fails: $out"; return; }
    [ "$out" = "21000 29700" ] || complain "$1: the program prints '$out', not '21000 29700'"
    objdump -p "$2" | grep -q 'NEEDED *libzeldb\.so\.1$' || complain "$1: the program does not need libzeldb.so.1"
    echo "$1: ok"
}

# find_package: CMake gives the program an rpath to the imported library.
if cmake -S "$src/tests/install/consumer" -B "$tmp/fp" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_C_COMPILER="$cc" >"$tmp/fp.log" 2>&1 &&
   cmake --build "$tmp/fp" >>"$tmp/fp.log" 2>&1; then
    check_consumer find_package "$tmp/fp/consumer"
else
    cat "$tmp/fp.log"; complain "find_package: the outside program does not build"
fi

# pkg-config: the usual flags, and an rpath to the package's libdir.
if command -v pkg-config >/dev/null; then
    export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
    if flags=$(pkg-config --cflags --libs zeldb) && pcdir=$(pkg-config --variable=libdir zeldb) &&
       "$cc" -std=c11 -Wall -Werror "$src/tests/install/consumer/main.c" $flags \
             -Wl,-rpath,"$pcdir" -o "$tmp/pc"; then
        check_consumer pkg-config "$tmp/pc"
    else
        complain "pkg-config: the outside program does not build"
    fi
else
    complain "no pkg-config (tools/install-deps.sh --all installs it)"
fi

[ $fail = 0 ] || exit 1
