#!/bin/sh
# The Debian packages as a distribution builds them and a user installs
# them:
#   - dpkg-buildpackage -us -uc -b in a copy of the source tree (the test
#     suite is not run again there) makes libzeldb1, libzeldb-dev and
#     zeldb-tools, whose file lists are printed;
#   - lintian finds no error and no warning in them;
#   - the three install with dpkg -i into a throwaway root (its own dpkg
#     database, nothing of the machine's touched); a C program builds
#     against the installed libzeldb-dev through CMake (zeldb::zeldb and
#     zeldb::zeldb_static) and through pkg-config and runs; the installed
#     zeldb answers; and dpkg --purge leaves the root empty again.
# Usage: check_deb.sh WORK_DIR
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
fail=0
complain() { echo "$*"; fail=1; }
# step NAME COMMAND...: runs it with its output in WORK/NAME.log, shown on
# failure, and says how long it took.
step() {
    name=$1
    shift
    t0=$(date +%s)
    "$@" >"$work/$name.log" 2>&1 || { cat "$work/$name.log"; echo "$name failed: $*"; exit 1; }
    echo "$name: $(($(date +%s) - t0)) s"
}
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
tree=$work/zeldb-$version
mkdir -p "$tree"
# The source tree without its builds and its history.
tar -C "$src" --exclude=./build --exclude=./.git --exclude='./obj-*' -cf - . | tar -C "$tree" -xf -

# Two jobs, as every build here.
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=2 ${DEB_BUILD_OPTIONS:-}" \
     step dpkg-buildpackage dpkg-buildpackage -us -uc -b)
debs=""
for p in libzeldb1 libzeldb-dev zeldb-tools; do
    deb=$work/${p}_${version}_$arch.deb
    [ -f "$deb" ] || { echo "dpkg-buildpackage made no $deb"; exit 1; }
    debs="$debs $deb"
    echo "-- $p: $(wc -c <"$deb") bytes"
    dpkg-deb -c "$deb" | awk '{ f = $6; for (i = 7; i <= NF; i++) f = f " " $i; print "   " f }'
done

# lintian: what it says is shown; an error or a warning fails.
t0=$(date +%s)
status=0
lintian --fail-on error,warning --display-info "$work/zeldb_${version}_$arch.changes" >"$work/lintian.log" 2>&1 ||
    status=$?
echo "lintian: $(($(date +%s) - t0)) s, status $status"
sed 's/^/   /' "$work/lintian.log"
[ $status = 0 ] || complain "lintian reports errors or warnings"

# A throwaway root with a dpkg database of its own.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" \
         "$root/var/log"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
rdpkg() { dpkg --root="$root" --force-depends --force-script-chrootless --force-not-root "$@"; }
# shellcheck disable=SC2086 # the packages are words
step dpkg-i rdpkg -i $debs
for p in libzeldb1 libzeldb-dev zeldb-tools; do
    [ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Abbrev}' $p 2>/dev/null)" = "ii " ] ||
        complain "$p is not installed in the throwaway root"
done

lib=$root/usr/lib/$multiarch
# check_program NAME PROGRAM SHARED: runs it, and looks at its link.
check_program() {
    out=$(LD_LIBRARY_PATH=$lib "$2" 2>&1) || { complain "$1: the program fails: $out"; return; }
    [ "$out" = "21000 29700" ] || complain "$1: the program prints '$out', not '21000 29700'"
    needs=no
    objdump -p "$2" | grep -q 'NEEDED *libzeldb\.so\.1$' && needs=yes
    [ $needs = "$3" ] || complain "$1: needs libzeldb.so.1: $needs, expected $3"
    echo "$1: ok"
}
for how in shared static; do
    flag=OFF
    [ $how = shared ] || flag=ON
    b=$work/consumer-$how
    if cmake -S "$src/tests/install/consumer" -B "$b" -DCMAKE_PREFIX_PATH="$root/usr" \
            -DCONSUMER_STATIC=$flag >"$b.log" 2>&1 && cmake --build "$b" >>"$b.log" 2>&1; then
        [ $how = shared ] && check_program "CMake, zeldb::zeldb" "$b/consumer" yes
        [ $how = static ] && check_program "CMake, zeldb::zeldb_static" "$b/consumer" no
    else
        cat "$b.log"; complain "CMake ($how): the program does not build against libzeldb-dev"
    fi
done
if flags=$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$lib/pkgconfig pkg-config --cflags --libs zeldb) &&
   # shellcheck disable=SC2086 # the flags are words
   cc -std=c11 -Wall -Werror "$src/tests/install/consumer/main.c" $flags -o "$work/pc"; then
    check_program "pkg-config" "$work/pc" yes
else
    complain "pkg-config: the program does not build against libzeldb-dev"
fi
"$root/usr/bin/zeldb" --version | grep -qx "zeldb $version" || complain "the installed zeldb --version fails"
out=$("$root/usr/bin/zeldb" query drv 0x1003 -i 28=9) && printf '%s\n' "$out" | grep -q 'result: DBR_OK (0)' ||
    complain "the installed zeldb query fails: $out"

step dpkg-purge rdpkg --purge zeldb-tools libzeldb-dev libzeldb1
left=$(cd "$root" && find . ! -type d ! -path './var/*')
[ -z "$left" ] || complain "dpkg --purge leaves files behind: $left"
[ $fail = 0 ] || exit 1
echo "Debian packages: built, lintian clean, installed, used and purged"
