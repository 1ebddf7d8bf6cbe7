#!/bin/sh
# The public headers (zeldb.h, keys.h) compile without a warning in every language standard
# that callers use: C89 to C23 and C++98 to C++20, with gcc and g++ and,
# where it is given, clang, each once as is and once with the program's own
# DWORD and HANDLE (ZELDB_NO_WIN32_TYPES).
# Usage: check_header_standards.sh PROGRAM INCLUDE GENERATED CC CXX [CLANG]
set -eu
program=$1
include=$2
generated=$3
cc=$4
cxx=$5
clang=${6:-}
flags="-fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wundef
       -Wcast-qual -Werror -I$include -I$generated"
fail=0
count=0
# check COMPILER LANGUAGE STANDARD
check() {
    for own in "" -DOWN_WIN32_TYPES; do
        extra=
        [ "$2" = c ] && extra="-Wstrict-prototypes -Wmissing-prototypes"
        [ "$2" = c++ ] && extra="-Wold-style-cast"
        # shellcheck disable=SC2086 # the flags are words
        if ! out=$("$1" -x "$2" -std="$3" $flags $extra $own "$program" 2>&1); then
            echo "$1 -std=$3 $own:"
            printf '%s\n' "$out"
            fail=1
        fi
        count=$((count + 1))
    done
}
for std in c89 c99 c11 c17 c2x; do
    check "$cc" c $std
    [ -z "$clang" ] || check "$clang" c $std
done
for std in c++98 c++11 c++14 c++17 c++20; do
    check "$cxx" c++ $std
    [ -z "$clang" ] || check "$clang" c++ $std
done
[ $fail = 0 ] || exit 1
echo "public headers: $count compilations without a warning"
