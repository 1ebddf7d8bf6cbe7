#!/bin/sh
# The pages of zeldb through the Nu HTML Checker: the report of the shipped
# database, of the fixtures and of the hostile fixture (under a file name
# that holds an ESC and a byte that is not UTF-8), and the review pages of
# a diff of each.  Any error fails.  Without Java or vnu.jar
# (tools/install-deps.sh --all installs both) the check is skipped (77),
# but never under CI (CI=true).
#   vnu_check.sh ZELDB FIXTURES
set -u
zeldb=$1 fixtures=$2

skip() {
    echo "vnu_check: $1; the pages are not checked"
    [ "${CI:-}" = true ] && exit 1
    exit 77
}
jar=${ZELDB_VNU_JAR:-}
if [ -z "$jar" ] && command -v npm >/dev/null 2>&1; then
    jar="$(npm root -g 2>/dev/null)/vnu-jar/build/dist/vnu.jar"
fi
[ -n "$jar" ] && [ -f "$jar" ] || skip "no vnu.jar (npm package vnu-jar)"
command -v java >/dev/null 2>&1 || skip "no java"

dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
hostile="$dir/h$(printf '\033')[31m$(printf '\377').zdl"
cp "$fixtures/hostile.zdl" "$hostile"
sed 's/esc_key: 1 }/esc_key: 9 }/; s/text "minus"/text "<minus>"/' "$fixtures/hostile.zdl" \
    > "$dir/hostile-after.zdl"

fail=0
page() { # NAME ARGS...: the page zeldb ARGS writes, as NAME.html
    name=$1
    shift
    "$zeldb" "$@" > "$dir/$name.html"
    status=$?
    # diff's status is 1 when the databases differ
    [ $status -le 1 ] || { echo "vnu_check: zeldb $* failed ($status)"; fail=1; }
}
page shipped report
page before --image "$fixtures/before.zdl" report
page hostile --image "$hostile" report
page diff diff "$fixtures/before.zdl" "$fixtures/after.zdl" --format html
page hostile-diff diff "$hostile" "$dir/hostile-after.zdl" --format html

java -jar "$jar" --errors-only "$dir"/*.html || fail=1
[ $fail = 0 ] && echo "vnu_check: $(ls "$dir"/*.html | wc -l) pages, no error"
exit $fail
