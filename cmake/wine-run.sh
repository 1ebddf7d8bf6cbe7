#!/bin/sh
# Runs a Windows program under Wine with no display: the emulator of the
# MinGW x86-64 build.  The Wine prefix lives in the build folder (the first
# folder above the program that holds a CMakeCache.txt) unless WINEPREFIX is
# set; it is created on first use, under a lock, so that parallel test runs
# do not race.  A wineserver that stays up for two idle minutes keeps each later start
# quick.
set -eu
if [ -z "${WINEPREFIX:-}" ]; then
    dir=$(cd "$(dirname "$1")" && pwd)
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
    [ "$dir" != / ] || { echo "wine-run.sh: no build folder above $1" >&2; exit 2; }
    WINEPREFIX=$dir/wineprefix
fi
export WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs them, and there is no network.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
# Wine's own services start with the first program of a fresh wineserver
# and live as long as it does: they are started here with no output, so
# that they hold no pipe of the caller open, and none holds the lock.
(
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i 9>&- </dev/null >/dev/null 2>&1 || true
        wineserver -w 9>&- </dev/null >/dev/null 2>&1 || true
    fi
    if wineserver -p120 9>&- </dev/null >/dev/null 2>&1; then
        wineboot 9>&- </dev/null >/dev/null 2>&1 || true
    fi
) 9>"$WINEPREFIX.lock"
exec wine "$@"
