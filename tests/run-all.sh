#!/bin/sh
# Builds every configuration and runs every test.  This is the README's test
# command and what CI runs.
#   debug       native build: the library, the tools and every test
#   mingw-i686  the 32-bit zeldb.dll, the checks of its PE tables, and its
#               answers under 32-bit Wine where the machine runs 32-bit code
#   mingw-x64   the 64-bit zeldb.dll, every test under Wine, the tests of
#               the real Windows platform layer, and its answers under Wine
#   linux-i386  -m32 build, every test under qemu-i386, and the 32-bit zeldb.dll
#               of mingw-i686 (built before it) run by the test loader of tests/pe
#   windows-bundle  the Windows release zip (both DLLs, the x64 tools), its
#               contents checked and its tools run under Wine
#   asan        every test under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan        the thread stress test under ThreadSanitizer (60 s)
#   fuzz        every fuzz corpus replayed, then 30 s of each fuzz target
#   deb         not a CMake preset: the Debian packages (debian/) built with
#               dpkg-buildpackage, checked by lintian, installed into a
#               throwaway root and built against (tests/deb/check_deb.sh)
# Name presets as arguments to run only those.
set -eu
cd "$(dirname "$0")/.."
presets=${*:-debug mingw-i686 mingw-x64 linux-i386 windows-bundle asan tsan fuzz deb}

# The Wine test runs leave a wineserver up for a while; stop them at the end.
stop_wine() {
    for prefix in build/mingw-x64/wineprefix build/windows-bundle/wineprefix; do
        if [ -d "$prefix" ]; then
            WINEPREFIX=$PWD/$prefix wineserver -k 2>/dev/null || true
        fi
    done
}
trap stop_wine EXIT

for preset in $presets; do
    echo "== $preset"
    start=$(date +%s)
    if [ "$preset" = deb ]; then
        sh tests/deb/check_deb.sh build/deb
    else
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset"
        ctest --preset "$preset"
    fi
    echo "== $preset took $(( $(date +%s) - start )) s"
done
