#!/bin/sh
# Runs tests/lsp/neovim_client.lua in a headless Neovim against zeldb lsp.
#   neovim_test.sh ZELDB SOURCE_DIR
# Without nvim the test is skipped (status 77) with a message, but never
# under CI (CI set), where tools/install-deps.sh --all installs it.
set -u
zeldb=$1
src=$2
if ! command -v nvim >/dev/null 2>&1; then
    if [ -n "${CI:-}" ]; then
        echo "nvim is not installed, and CI needs it (tools/install-deps.sh --all)"
        exit 1
    fi
    echo "skipped: nvim is not installed (tools/install-deps.sh --all installs it)"
    exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
out=$(cd "$home" && HOME=$home XDG_CONFIG_HOME=$home XDG_DATA_HOME=$home XDG_STATE_HOME=$home \
      ZELDB=$zeldb FIXTURE=$src/tests/fixtures/lsp/neovim/main.zdl EDITORS=$src/editors \
      timeout 120 nvim --headless -u NONE -i NONE -n -c "luafile $src/tests/lsp/neovim_client.lua" 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] && echo "$out" | grep -q '^OK$'
