#!/usr/bin/env bash
# The check of scripts/gtest-result.sh on the XML results that this system's gtest writes for the
# cases of GtestResultCases.cpp: it passes when a test ran (failed or not: the exit status says
# that), and fails, naming the program, when the program ran no test or did not finish.
#
#   bash GtestResultTest.sh <repository> <cases program> <scratch folder>
set -euo pipefail

if (($# != 3)); then
    echo "usage: $0 <repository> <cases program> <scratch folder>" >&2
    exit 2
fi
root=$1 cases=$2 work=$3
# shellcheck source=scripts/gtest-result.sh
source "$root/scripts/gtest-result.sh"
rm -rf "$work"
mkdir -p "$work"
failures=0

# check_case NAME PASS|FAIL FILTER [REPORT]: runs the cases matching FILTER, then the check, whose
# outcome must be the expected one and whose report must hold REPORT (a failure's) or be empty.
check_case() {
    local name=$1 expected=$2 filter=$3 report=${4:-} result="$work/$1.xml" code=0 outcome=PASS said
    "$cases" "--gtest_filter=$filter" "--gtest_output=xml:$result" >"$work/$name.log" 2>&1 || code=$?
    said=$(gtest_result_check "program_$name" "$result" "$code" 2>&1) || outcome=FAIL
    if [[ $outcome != "$expected" ]]; then
        echo "$name: the check gave $outcome, expected $expected (said: ${said:-nothing})"
        failures=$((failures + 1))
    elif [[ -z $report && -n $said ]] || [[ -n $report && $said != *"program_$name $report"* ]]; then
        echo "$name: the check said \"$said\", expected \"${report:-nothing}\""
        failures=$((failures + 1))
    fi
}

check_case one_passes PASS 'Runs.AndPasses'
check_case one_fails PASS 'Runs.AndFails'
check_case one_runs_among_skipped PASS 'Runs.AndPasses:Skips.*:SkipsInSetUp.*:Disabled.*'
check_case all_skip FAIL 'Skips.*:SkipsInSetUp.*' 'ran no test (2 skipped, 0 disabled)'
check_case skips_and_disabled FAIL 'Skips.*:Disabled.*' 'ran no test (1 skipped, 1 disabled)'
check_case only_disabled FAIL 'Disabled.*' 'ran no test (0 skipped, 1 disabled)'
check_case none_matches FAIL 'NoSuchTest.*' 'ran no test (0 skipped, 0 disabled)'
check_case ends_early FAIL 'Runs.AndPasses:Ends.*' 'did not finish its tests (status 0, no gtest result'

# A result cut short (a full disk) is not taken for a finished run.
printf '<?xml version="1.0"?>\n<testsuites tests="1">\n  <testsuite name="Runs" tests="1">\n</testsuites>\n' \
    >"$work/cut.xml"
if said=$(gtest_result_check program_cut "$work/cut.xml" 0 2>&1); then
    echo "cut: the check passed a result that is not well-formed"
    failures=$((failures + 1))
elif [[ $said != *"program_cut left a gtest result that is not well-formed XML"* ]]; then
    echo "cut: the check said \"$said\""
    failures=$((failures + 1))
fi

if ((failures)); then
    echo "$failures case(s) of the gtest result check failed (results and logs in $work)"
    exit 1
fi
echo "every case of the gtest result check gave what it should"
