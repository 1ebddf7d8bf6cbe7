# Sourced by the Wine tests: can_run_wine BITS returns 0 when this machine
# runs Wine programs of BITS (32 or 64), and otherwise prints why not.
# 32-bit Wine (Debian's wine32 of the i386 architecture) is itself a 32-bit
# Linux program: it needs a kernel that runs 32-bit x86 code.
can_run_wine() {
    [ "$1" = 32 ] || return 0
    loader=/usr/lib/wine/wine
    if [ ! -x "$loader" ]; then
        echo "no 32-bit Wine ($loader; tools/install-deps.sh --all installs wine32:i386)"
        return 1
    fi
    status=0
    why=$("$loader" --version 2>&1) || status=$?
    [ $status != 0 ] || return 0
    echo "this machine does not run 32-bit Wine: $loader --version: $why"
    why=$(dmesg 2>/dev/null | grep -i '32-bit emulation' | tail -1) || true
    [ -z "$why" ] || echo "(kernel: ${why#*] })"
    return 1
}
