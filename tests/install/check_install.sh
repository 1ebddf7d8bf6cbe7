#!/bin/sh
# cmake --install into a fresh prefix, then an outside C program built
# against that prefix, once through find_package(zeldb) and once through
# pkg-config; each must run (finding libzeldb.so.1 through its own rpath to
# the prefix, no LD_LIBRARY_PATH) and print the paper size 21000 29700.
# The installed examples build and run; the runtime, tools and development
# components split the files; the build folder serves as the package; an install for /usr staged with DESTDIR gives
# pkg-config flags without the system's folders.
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

for f in include/zeldb/zeldb.h include/zeldb/zeldb_version.h include/zeldb/keys.h \
         "$libdir/libzeldb.so.1.0.0" \
         bin/zeldb bin/zeldbc share/man/man1/zeldb.1 share/man/man1/zeldbc.1 \
         share/man/man5/zeldb-description.5 share/man/man3/zeldb.3 \
         share/man/man3/ZEL_AccessDrvDataBase.3 share/man/man3/DllInitialize.3 \
         share/doc/zeldb/LICENSE share/doc/zeldb/CHANGELOG.md \
         share/doc/zeldb/examples/paper_sizes.c share/doc/zeldb/examples/CMakeLists.txt \
         "$libdir/cmake/zeldb/zeldbConfig.cmake" "$libdir/cmake/zeldb/zeldbConfigVersion.cmake" \
         "$libdir/pkgconfig/zeldb.pc"; do
    [ -f "$prefix/$f" ] || complain "not installed: $f"
done
# A function's page is zeldb(3), found through the man path.
if command -v man >/dev/null; then
    warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -M "$prefix/share/man" 3 ZEL_AccessDrvDataBase 2>&1 >/dev/null) &&
        [ -z "$warnings" ] || complain "man 3 ZEL_AccessDrvDataBase: $warnings"
fi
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

# The installed examples, built against the installation as a user does.
if cmake -S "$prefix/share/doc/zeldb/examples" -B "$tmp/ex" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_C_COMPILER="$cc" >"$tmp/ex.log" 2>&1 && cmake --build "$tmp/ex" >>"$tmp/ex.log" 2>&1; then
    out=$("$tmp/ex/paper_sizes" 2>&1) || complain "installed example: fails: $out"
    printf '%s\n' "$out" | grep -q '^ *9  A4  *210.0 x 297.0$' ||
        complain "installed example: no A4 line in
$out"
else
    cat "$tmp/ex.log"; complain "the installed examples do not build"
fi

# The components, split as a distribution splits its packages: runtime is
# the shared library alone (files named after the SONAME), tools the
# programs and their pages, development the rest.
for c in runtime tools development; do
    cmake --install "$build" --prefix "$tmp/$c" --component $c >/dev/null 2>&1 ||
        complain "cmake --install --component $c fails"
done
files=$(cd "$tmp/runtime" && find . ! -type d | sort | tr '\n' ' ')
[ "$files" = "./$libdir/libzeldb.so.1 ./$libdir/libzeldb.so.1.0.0 " ] ||
    complain "the runtime component holds more or less than the library: $files"
for f in bin/zeldb bin/zeldbc share/man/man1/zeldb.1 share/man/man5/zeldb-description.5 \
         share/doc/zeldb/LICENSE; do
    [ -e "$tmp/tools/$f" ] || complain "tools component lacks $f"
    [ ! -e "$tmp/development/$f" ] || [ $f = share/doc/zeldb/LICENSE ] ||
        complain "development component holds $f"
done
[ -z "$(find "$tmp/tools" -name 'libzeldb*')" ] || complain "the tools component holds the library"
for f in include/zeldb/zeldb.h "$libdir/libzeldb.so" "$libdir/pkgconfig/zeldb.pc" \
         "$libdir/cmake/zeldb/zeldbConfig.cmake" share/man/man3/zeldb.3 share/doc/zeldb/LICENSE; do
    [ -e "$tmp/development/$f" ] || [ -L "$tmp/development/$f" ] ||
        complain "development component lacks $f"
done

# The build folder is a CMake package too, as installed.
if cmake -S "$src/tests/install/consumer" -B "$tmp/bt" -Dzeldb_DIR="$build" \
        -DCMAKE_C_COMPILER="$cc" >"$tmp/bt.log" 2>&1 && cmake --build "$tmp/bt" >>"$tmp/bt.log" 2>&1; then
    check_consumer "the build folder's package" "$tmp/bt/consumer"
else
    cat "$tmp/bt.log"; complain "-Dzeldb_DIR=BUILD: the outside program does not build"
fi

# Installed for /usr and staged with DESTDIR, as a distribution packages
# it: zeldb.pc names the prefix /usr itself, so that pkg-config leaves the
# system's folders out; with the stage as the sysroot it names the staged
# folders once (a prefix found from the file's own place would be staged
# twice).
if command -v pkg-config >/dev/null; then
    stage=$tmp/stage
    DESTDIR=$stage cmake --install "$build" --prefix /usr --component development >/dev/null 2>&1 ||
        complain "DESTDIR install for /usr fails"
    pcdir=$stage/usr/$libdir/pkgconfig
    grep -qx 'prefix=/usr' "$pcdir/zeldb.pc" || complain "zeldb.pc for /usr says $(grep '^prefix=' "$pcdir/zeldb.pc")"
    flags=$(echo $(env -u PKG_CONFIG_PATH PKG_CONFIG_LIBDIR="$pcdir" pkg-config --cflags --libs zeldb))
    [ "$flags" = "-lzeldb" ] || complain "pkg-config for /usr gives '$flags', not '-lzeldb'"
    flags=$(echo $(env -u PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR="$stage" PKG_CONFIG_LIBDIR="$pcdir" \
                   pkg-config --cflags --libs zeldb))
    want="-I$stage/usr/include -L$stage/usr/$libdir -lzeldb"
    [ "$flags" = "$want" ] || complain "pkg-config with the stage as sysroot gives '$flags', not '$want'"
fi

[ $fail = 0 ] || exit 1
