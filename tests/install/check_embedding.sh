#!/bin/sh
# zeldb as another project takes it, built from source:
#   subdirectory  a C++ project adds zeldb with add_subdirectory(): only the
#                 library is built (no tests, no tools), zeldb::zeldb links
#                 it, and installing the project installs nothing of zeldb's;
#   static        zeldb built with BUILD_SHARED_LIBS=OFF and installed (the
#                 development component alone): a C program links libzeldb.a
#                 through find_package and through pkg-config --static, and
#                 needs no libzeldb.so at run time.  Then the shared build
#                 BUILD_DIR is installed into the same prefix: zeldb::zeldb
#                 is the shared library and find_package(zeldb COMPONENTS
#                 static) gives zeldb::zeldb_static, side by side.
# Usage: check_embedding.sh MODE SOURCE_DIR VERSION CC CXX [BUILD_DIR]
set -eu
mode=$1
src=$2
version=$3
cc=$4
cxx=$5
shared_build=${6:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset LD_LIBRARY_PATH
fail=0
complain() { echo "$*"; fail=1; }
# run LOG COMMAND...: runs it with its output in LOG, shown on failure.
run() {
    log=$1
    shift
    "$@" >"$log" 2>&1 || { cat "$log"; echo "failed: $*"; exit 1; }
}
compilers="-DCMAKE_C_COMPILER=$cc -DCMAKE_CXX_COMPILER=$cxx -DCMAKE_BUILD_TYPE=Release"

case $mode in
subdirectory)
    # shellcheck disable=SC2086 # the compiler options are words
    run "$tmp/configure.log" cmake -S "$src/tests/install/subproject" -B "$tmp/build" \
        -DZELDB_SOURCE_DIR="$src" $compilers
    run "$tmp/build.log" cmake --build "$tmp/build" -j2
    out=$("$tmp/build/app") || complain "the program fails: $out"
    [ "$out" = "1.32 21000 29700 $version" ] ||
        complain "the program prints '$out', not '1.32 21000 29700 $version'"
    run "$tmp/install.log" cmake --install "$tmp/build" --prefix "$tmp/prefix"
    [ -x "$tmp/prefix/bin/app" ] || complain "the project's own program is not installed"
    left=$(cd "$tmp/prefix" && find . -path '*zeldb*')
    [ -z "$left" ] || complain "installing the project installs zeldb's files: $left"
    ;;
static)
    # shellcheck disable=SC2086
    run "$tmp/configure.log" cmake -S "$src" -B "$tmp/build" -DBUILD_SHARED_LIBS=OFF \
        -DZELDB_BUILD_TESTS=OFF -DZELDB_BUILD_TOOLS=OFF $compilers
    run "$tmp/build.log" cmake --build "$tmp/build" --target zeldb -j2
    run "$tmp/install.log" cmake --install "$tmp/build" --prefix "$tmp/prefix" \
        --component development
    lib=$(cd "$tmp/prefix" && find . -name 'libzeldb*' | sort | tr '\n' ' ')
    case $lib in
    *"/libzeldb.a "*) ;;
    *) complain "no libzeldb.a installed: $lib" ;;
    esac
    case $lib in
    *".so"*) complain "a static build installs a shared library: $lib" ;;
    esac
    # check_static HOW PROGRAM
    check_static() {
        out=$("$2" 2>&1) || { complain "$1: the program fails: $out"; return; }
        [ "$out" = "21000 29700" ] || complain "$1: the program prints '$out'"
        ! objdump -p "$2" | grep -q 'NEEDED.*zeldb' || complain "$1: the program needs a libzeldb.so"
        echo "$1: ok"
    }
    if cmake -S "$src/tests/install/consumer" -B "$tmp/fp" -DCMAKE_PREFIX_PATH="$tmp/prefix" \
            -DCMAKE_C_COMPILER="$cc" >"$tmp/fp.log" 2>&1 &&
       cmake --build "$tmp/fp" >>"$tmp/fp.log" 2>&1; then
        check_static find_package "$tmp/fp/consumer"
    else
        cat "$tmp/fp.log"; complain "find_package: the C program does not build"
    fi
    pcdir=$(dirname "$(find "$tmp/prefix" -name zeldb.pc)")
    if flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --static --cflags --libs zeldb) &&
       # shellcheck disable=SC2086 # the flags are words
       "$cc" -std=c11 -Wall -Werror "$src/tests/install/consumer/main.c" $flags -o "$tmp/pc"; then
        check_static pkg-config "$tmp/pc"
    else
        complain "pkg-config --static: the C program does not build"
    fi
    # consumer NAME DIR OPTIONS...: the outside program, built against the prefix.
    consumer() {
        name=$1 dir=$2
        shift 2
        cmake -S "$src/tests/install/consumer" -B "$dir" -DCMAKE_PREFIX_PATH="$tmp/prefix" \
            -DCMAKE_C_COMPILER="$cc" "$@" >"$dir.log" 2>&1 && cmake --build "$dir" >>"$dir.log" 2>&1 ||
            { cat "$dir.log"; complain "$name: the C program does not build"; return 1; }
    }
    if [ -n "$shared_build" ]; then
        for c in runtime development; do
            run "$tmp/install-shared.log" cmake --install "$shared_build" --prefix "$tmp/prefix" --component $c
        done
        if consumer "side by side, zeldb::zeldb" "$tmp/both-shared"; then
            out=$("$tmp/both-shared/consumer" 2>&1) && [ "$out" = "21000 29700" ] ||
                complain "side by side, zeldb::zeldb: the program prints '$out'"
            objdump -p "$tmp/both-shared/consumer" | grep -q 'NEEDED *libzeldb\.so\.1$' ||
                complain "side by side, zeldb::zeldb is not the shared library"
        fi
        consumer "side by side, COMPONENTS static" "$tmp/both-static" -DCONSUMER_STATIC=ON &&
            check_static "side by side, COMPONENTS static" "$tmp/both-static/consumer"
    fi
    ;;
*)
    echo "check_embedding.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
[ $fail = 0 ] || exit 1
echo "$mode: ok"
