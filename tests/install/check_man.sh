#!/bin/sh
# The man pages against the tools and the interface they describe:
#   - every page renders with man -l without a single warning (man --warnings);
#   - every option and subcommand that a tool's --help prints, and every
#     option that each subcommand's --help prints, appears in the tool's page;
#   - every name that the public headers declare (functions, types, fields,
#     result codes, macros) appears in zeldb(3), and each function has a
#     page of its own that sources zeldb(3).
# Usage: check_man.sh MANDIR ZELDB ZELDBC HEADER...
# Prints each missing name with the help text that shows it; exit status 1
# if anything is missing or a page warns, 77 (skipped) without man.
set -eu
mandir=$1
zeldb=$2
zeldbc=$3
shift 3
headers=$*
command -v man >/dev/null || { echo "check_man.sh: no man (tools/install-deps.sh --all installs man-db)"; exit 77; }
fail=0

for page in "$mandir"/zeldb.1 "$mandir"/zeldbc.1 "$mandir"/zeldb-description.5 "$mandir"/zeldb.3; do
    warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || {
        echo "$page: man -l failed"; fail=1; }
    if [ -n "$warnings" ]; then
        echo "$page: man --warnings -l warns:"
        printf '%s\n' "$warnings"
        fail=1
    fi
done

# The page's words: the roff source with its escapes for '-' and fonts removed.
page_words() {
    sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\f(..//g' -e 's/\\f\[[^]]*\]//g' \
        -e 's/\\&//g' -e 's/\\%//g' -e 's/\\~/ /g' "$1"
}
# Options named in a help text: -x, --long-name, -Werror (a '-' that does not
# stand inside a word).
help_options() {
    printf '%s\n' "$1" | grep -oE '(^|[^A-Za-z0-9_-])--?[A-Za-z][A-Za-z0-9-]*' |
        sed 's/^[^-]*//' | sort -u
}
# Subcommands listed in a help text: lines "  name   description".
help_commands() {
    printf '%s\n' "$1" | sed -n 's/^  \([a-z][a-z0-9-]*\)  *[^ ].*$/\1/p' | sort -u
}
# check_names PAGE WHERE NAMES: each name must appear in the page as a word.
check_names() {
    for word in $3; do
        if ! printf '%s\n' "$words" | grep -qE -- "(^|[^A-Za-z0-9_-])$word([^A-Za-z0-9_-]|\$)"; then
            echo "$1 does not mention $word (from $2)"
            fail=1
        fi
    done
}

for tool in "$zeldb" "$zeldbc"; do
    name=$(basename "$tool")
    page=$mandir/$name.1
    words=$(page_words "$page")
    help=$("$tool" --help 2>&1) || { echo "$name --help failed"; fail=1; continue; }
    check_names "$page" "$name --help" "$(help_options "$help")"
    commands=$(help_commands "$help")
    [ -n "$commands" ] || { echo "$name --help lists no subcommands"; fail=1; }
    check_names "$page" "$name --help" "$commands"
    for cmd in $commands; do
        # A subcommand without help of its own is covered by the tool's.
        sub=$("$tool" "$cmd" --help 2>&1) || continue
        check_names "$page" "$name $cmd --help" "$(help_options "$sub")"
    done
done

# The names of the public headers, their comments left out; include guards
# and the declaration macros (ZEL_API, ZEL_EXPORT) are no part of the API.
# shellcheck disable=SC2086 # the headers are words
api=$(perl -0777 -pe 's{/\*.*?\*/}{}gs' $headers |
      grep -oE '\b(ZEL_Access[A-Za-z]+DataBase|DllInitialize|DBR_[A-Z_]+|DataBase[A-Za-z]*|ZELD?B?_[A-Z0-9_]+|(dw|c|cb|pcb|pp|p|h)[A-Z][A-Za-z0-9]*)\b' |
      grep -vE '_H$|^ZEL_API$|^ZEL_EXPORT$' | sort -u)
[ -n "$api" ] || { echo "no names found in $headers"; fail=1; }
words=$(page_words "$mandir/zeldb.3")
check_names "$mandir/zeldb.3" "the public headers" "$api"
for fn in $(printf '%s\n' "$api" | grep -E '^(ZEL_Access[A-Za-z]+DataBase|DllInitialize)$'); do
    [ "$(cat "$mandir/$fn.3" 2>/dev/null)" = ".so man3/zeldb.3" ] ||
        { echo "$mandir/$fn.3 is not the one line '.so man3/zeldb.3'"; fail=1; }
done

[ $fail = 0 ] || exit 1
echo "man pages: no warnings; every option and subcommand of --help and every name of the headers is documented"
