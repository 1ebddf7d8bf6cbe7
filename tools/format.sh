#!/bin/sh
# Lays out the tree's C and C++ sources with clang-format (.clang-format at the
# top: 4-space indents, 100 columns).  Generated files (the shipped image's
# tables, which the description compiler writes and a test compares byte for
# byte) are left as they are.
#   tools/format.sh           rewrite the files in place
#   tools/format.sh --check   list the files that are not laid out, exit 1 if any
set -eu
cd "$(dirname "$0")/.."
files=$(git ls-files '*.c' '*.h' '*.cpp' | grep -v -e '^content/shipped_image\.cpp$' -e '^include/zeldb/keys\.h$')
case ${1:-} in
--check)
    bad=
    for f in $files; do
        clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad="$bad $f"
    done
    [ -z "$bad" ] || { printf 'not laid out:%s\n' "$bad" >&2; exit 1; }
    ;;
"") echo "$files" | xargs clang-format -i ;;
*) echo "format.sh: unknown argument '$1' (--check)" >&2; exit 2 ;;
esac
