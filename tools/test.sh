#!/bin/sh
# Runs the tests of a build directory with ctest, then names every test that did not run with the
# reason it gave (a test skips itself where this machine cannot show what it checks: no root, no
# libfaketime, a root that may write anywhere), and closes with one count line. The exit code is
# ctest's.
#   tools/test.sh BUILD-DIR [CTEST-ARGUMENTS...]
set -u
build=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build/Testing"
report=$(cd "$build" && pwd)/Testing/test-report.xml
rm -f "$report"

status=0
(cd "$build" && ctest --output-junit "$report" "$@") || status=$?
[ -f "$report" ] || exit "$status"

# ctest's JUnit report: a <testcase> element a test, status "run", "fail", "notrun" or
# "disabled", with the test's output inside. GoogleTest writes a skipped test's reason after
# "FILE:LINE: Skipped", up to its "[  SKIPPED ]" line.
awk -v root="$root/" '
function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
}
function attribute(line, key,    rest) {
    rest = substr(line, index(line, " " key "=\"") + length(key) + 3)
    return unescape(substr(rest, 1, index(rest, "\"") - 1))
}
function finish() {
    if (name == "") return
    if (status == "run") passed++
    else if (status == "fail") failed++
    else {
        skipped++
        if (reason == "") reason = (status == "disabled" ? "disabled" : message)
        if (where != "") reason = reason " (" where ")"
        list = list "  " name ": " reason "\n"
    }
    name = ""
}
/<testcase / {
    finish()
    name = attribute($0, "name"); status = attribute($0, "status")
    message = ""; reason = ""; where = ""; in_reason = 0
    next
}
/<skipped message=/ { message = attribute($0, "message"); next }
/^\[  SKIPPED \]/ { in_reason = 0; next }
in_reason { line = unescape($0); if (line != "") reason = (reason == "" ? line : reason " " line); next }
/: Skipped$/ {
    where = $0; sub(/: Skipped$/, "", where); sub(/^.*<system-out>/, "", where)
    if (index(where, root) == 1) where = substr(where, length(root) + 1)
    sub(/^\.\//, "", where)
    in_reason = 1
    next
}
END {
    finish()
    if (skipped > 0) printf "\nThe tests that did not run, and why:\n%s", list
    printf "\ntests: %d passed, %d failed, %d skipped\n", passed, failed, skipped
}
' "$report"
exit "$status"
