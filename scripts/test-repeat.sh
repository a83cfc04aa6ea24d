#!/usr/bin/env bash
# Runs the whole suite several times in a row, each run in parallel, to catch tests that pass only
# on a quiet machine or by luck of timing:
#
#   bash scripts/test-repeat.sh [debug|release|asan] [runs] [jobs]
#
# Builds the preset (debug by default) first, then runs `ctest -j jobs` (8 by default) `runs` times
# (5 by default), stopping at the first failing run. Prints one line per run and a summary; the
# output of each run is kept in build/<preset>/test-repeat/run-N.log. Extra ctest options can come
# through PEMVO_CTEST_ARGS (e.g. PEMVO_CTEST_ARGS="-R Download").
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:-debug}
runs=${2:-5}
jobs=${3:-8}
case "$preset" in
debug | release | asan) ;;
*)
  echo "usage: $0 [debug|release|asan] [runs] [jobs]" >&2
  exit 2
  ;;
esac

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=1
# Each step in a session of its own: a HUP, INT or TERM to this script ends the step that runs with
# what it started (compilers; test programs with their brokers, media peers and Xvfb), then the
# sound server (scripts/process-group.sh).
source scripts/process-group.sh
run_group "cmake configure" cmake --preset "$preset" >/dev/null
run_group build cmake --build "build/$preset" -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
if [ "$preset" = asan ]; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
fi
# Virtual speaker and microphone, before any test program starts (Qt connects once per process):
# a server of these runs' own, stopped when the script ends.
source scripts/private-audio.sh

logs="build/$preset/test-repeat"
mkdir -p "$logs"
passed=0
started=$(date +%s)
for run in $(seq 1 "$runs"); do
  log="$logs/run-$run.log"
  begin=$(date +%s)
  # shellcheck disable=SC2086
  if run_group ctest ctest --test-dir "build/$preset" -j "$jobs" --output-on-failure ${PEMVO_CTEST_ARGS:-} >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "run $run of $runs: passed ($(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true), $(($(date +%s) - begin)) s)"
  else
    echo "run $run of $runs: FAILED ($(($(date +%s) - begin)) s); failed tests:"
    sed -n '/The following tests FAILED/,$p' "$log" | sed '1d' | grep -v '^Errors while running' || true
    echo "full output: $log"
    echo "summary: $preset, $passed of $run runs passed, stopped at run $run ($(($(date +%s) - started)) s)"
    exit 1
  fi
done
echo "summary: $preset, $passed of $runs runs passed, none failed ($(($(date +%s) - started)) s)"
