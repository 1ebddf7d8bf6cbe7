#!/bin/sh
# Installs the Debian packages that building zeldb needs.
#   tools/install-deps.sh         the native build: compiler, CMake, the
#                                 header-only libraries, GoogleTest, benchmark
#   tools/install-deps.sh --all   also the Windows and 32-bit builds (MinGW-w64,
#                                 64- and 32-bit Wine, -m32 libraries, qemu),
#                                 the Debian package build (debhelper,
#                                 lintian) and what the tests use (clang with
#                                 its sanitizer and fuzzer runtime, llvm and
#                                 lld, graphviz, gnuplot, man, pkg-config,
#                                 Python and a headless Chromium with the
#                                 DejaVu fonts for the report pages, Java and
#                                 npm with the npm package vnu-jar, the Nu
#                                 HTML Checker the pages must pass, and
#                                 Neovim, the language server's real client)
# Idempotent and quiet: when every package is installed it does nothing at
# all (no apt, no network); otherwise it runs apt-get (through sudo when not
# root) for the missing ones and prints one line saying which.  32-bit Wine
# is Debian's wine32 of the i386 architecture, which --all adds to dpkg
# first; it is installed only where the kernel runs 32-bit x86 programs
# (elsewhere Debian's wine launcher would pick its 32-bit loader for every
# program and fail, 64-bit ones too).
set -eu

native="cmake make g++ libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev
        nlohmann-json3-dev binutils util-linux"
cross="mingw-w64 g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 qemu-user-static
       gcc-multilib g++-multilib"
extras="clang libclang-rt-14-dev llvm lld graphviz gnuplot-nox man-db groff-base pkg-config
        python3 chromium-headless-shell fonts-dejavu-core debhelper lintian dpkg-dev fakeroot
        neovim"
# Java and npm for the HTML checker, from Debian where the machine has none
# (a Node.js of its own brings its npm, which Debian's would conflict with).
command -v java >/dev/null 2>&1 || extras="$extras default-jre-headless"
command -v npm >/dev/null 2>&1 || extras="$extras npm"

all=no
for arg in "$@"; do
    case $arg in
    --all) all=yes ;;
    -h | --help) sed -n '2,21s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "install-deps.sh: unknown argument '$arg' (--all, --help)" >&2; exit 2 ;;
    esac
done

# missing PACKAGES...: those of PACKAGES that dpkg does not have installed
# (one dpkg-query for all of them); NAME:ARCH asks for that architecture's.
missing() {
    installed=" $(dpkg-query -W -f='${db:Status-Abbrev}=${Package} ${Package}:${Architecture}\n' \
                  "$@" 2>/dev/null | sed -n 's/^ii *=//p' | tr '\n' ' ') "
    for pkg in "$@"; do
        case $installed in *" $pkg "*) ;; *) printf '%s ' "$pkg" ;; esac
    done
}

# vnu_missing: true when --all wants the Nu HTML Checker and npm has none
# installed (its jar runs with the machine's Java; the package's own
# install script, which would fetch a Java of its own, is not run).
vnu_missing() {
    [ $all = yes ] || return 1
    command -v npm >/dev/null 2>&1 || return 0
    [ ! -f "$(npm root -g 2>/dev/null)/vnu-jar/build/dist/vnu.jar" ]
}
install_vnu() {
    vnu_missing || return 0
    echo "install-deps.sh: installing the npm package vnu-jar" >&2
    $sudo npm install -g --ignore-scripts --no-audit --no-fund vnu-jar >/dev/null ||
        { echo "install-deps.sh: npm install vnu-jar failed" >&2; exit 1; }
}

# runs_32bit: whether the kernel runs a 32-bit x86 program (a kernel may be
# built or booted without its IA-32 emulation); binutils makes the probe.
runs_32bit() {
    command -v as >/dev/null && command -v ld >/dev/null || return 1
    probe=$(mktemp -d)
    printf '.globl _start\n_start:\n movl $1, %%eax\n xorl %%ebx, %%ebx\n int $0x80\n' >"$probe/p.s"
    ok=1
    as --32 -o "$probe/p.o" "$probe/p.s" 2>/dev/null && ld -m elf_i386 -o "$probe/p" "$probe/p.o" 2>/dev/null &&
        "$probe/p" 2>/dev/null && ok=0
    rm -rf "$probe"
    return $ok
}

need_native=$(missing $native)
need_more=
if [ $all = yes ]; then
    need_more=$(missing $cross $extras)
    if [ -n "$(missing wine32:i386)" ] && runs_32bit; then
        need_more="${need_more}wine32:i386 "
    fi
fi
if [ -z "$need_native$need_more" ]; then
    vnu_missing || exit 0
fi

sudo=
if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || { echo "install-deps.sh: not root and no sudo" >&2; exit 1; }
    sudo=sudo
fi
[ -z "$need_native$need_more" ] || echo "install-deps.sh: installing $need_native$need_more" >&2
case " $need_more" in
*:i386*)
    dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
esac
# apt-get's own chatter (and debconf's) is shown only when it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
apt() {
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -qq -o DPkg::Lock::Timeout=600 "$@" \
        >"$log" 2>&1 || { cat "$log" >&2; echo "install-deps.sh: apt-get $1 failed" >&2; exit 1; }
}
[ -z "$need_native$need_more" ] || apt update
[ -z "$need_native" ] || apt install -y --no-install-recommends $need_native
# The cross compilers and Wine as Debian recommends them (as before in CI).
[ -z "$need_more" ] || apt install -y $need_more
install_vnu
