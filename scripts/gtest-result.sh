# shellcheck shell=bash
# Sourced by a script that runs gtest programs with --gtest_output=xml:FILE (scripts/tsan.sh).
# gtest_result_check fails, saying why and naming the program, when the program did not finish
# its tests or ran none.
#
#   source scripts/gtest-result.sh
#   gtest_result_check NAME RESULT STATUS    # RESULT: the XML file; STATUS: the program's exit status
#
# gtest writes its XML result at the end of the run, so a program that ended early (a crash, a
# fatal sanitizer error ending it with status 0) leaves none. A test counts as run unless it was
# skipped (GTEST_SKIP, in the test or in its fixture's SetUp) or disabled: <testsuites tests="N">
# counts those too, so a program whose every test skipped would pass for one that checked
# something.

# Prints how many tests of gtest result $1 ran, were skipped and were disabled.
gtest_result_counts() {
    python3 - "$1" <<'PY'
import sys
import xml.etree.ElementTree as ET

ran = skipped = disabled = 0
for case in ET.parse(sys.argv[1]).iter("testcase"):
    # A disabled test is status="notrun"; a skipped one is status="run" with result="skipped"
    # and a <skipped> element (older gtest releases write the element alone).
    if case.get("status") == "notrun":
        disabled += 1
    elif case.get("result") == "skipped" or case.find("skipped") is not None:
        skipped += 1
    else:
        ran += 1
print(ran, skipped, disabled)
PY
}

gtest_result_check() {
    local name=$1 result=$2 code=$3 counts ran skipped disabled
    if ! grep -q '</testsuites>' "$result" 2>/dev/null; then
        echo "${0##*/}: $name did not finish its tests (status $code, no gtest result $result)" >&2
        return 1
    fi
    if ! counts=$(gtest_result_counts "$result"); then
        echo "${0##*/}: $name left a gtest result that is not well-formed XML: $result" >&2
        return 1
    fi
    read -r ran skipped disabled <<<"$counts"
    if ((ran == 0)); then
        echo "${0##*/}: $name ran no test ($skipped skipped, $disabled disabled)" >&2
        return 1
    fi
}
