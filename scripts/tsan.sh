#!/usr/bin/env bash
# Builds the media engine's tests with ThreadSanitizer (preset tsan, build/tsan) and runs the
# tests of the broker connection and the signalling kit (which hand a client between three
# threads), the engine's call, engine and TLS tests and the gateway's media tests. Fails when a
# report has a frame of the project's own code (any file under the checkout), when the sanitizer
# ended a program on a fatal error (an "ERROR: ThreadSanitizer" report: a SEGV, a failed check),
# when a program did not finish its tests, or when a program ran no test (a filter that matches
# none, or tests that all skip, check nothing: scripts/gtest-result.sh). Reports wholly inside
# GLib, GStreamer or PulseAudio are kept out by config/tsan/suppressions.txt, and for the media
# engine's programs those inside Qt by config/tsan/qt-suppressions.txt, each entry with its reason.
#   scripts/tsan.sh                       build, run, check
#   scripts/tsan.sh --no-build            run and check the last build
#   scripts/tsan.sh --only PROGRAM        run one of test_signalling, test_platform, test_platform_sound
#                                         (the engine's sound devices' tests), test_learn_core
#   scripts/tsan.sh --filter PATTERN      with --only: that program's tests matching this gtest
#                                         filter instead of its usual ones (to narrow while iterating)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

build=1 only='' filter=''
while (($#)); do
    case "$1" in
    --no-build) build= ;;
    --only) only=${2:?--only takes a program} && shift ;;
    --filter) filter=${2:?--filter takes a gtest filter} && shift ;;
    *) echo "usage: $0 [--no-build] [--only PROGRAM [--filter PATTERN]]" >&2 && exit 2 ;;
    esac
    shift
done
if [[ -n $filter && -z $only ]]; then
    echo "tsan.sh: --filter goes with --only" >&2
    exit 2
fi

# Each program with its usual gtest filter (empty: all its tests).
declare -A programs=(
    [test_signalling]=''
    [test_platform]='AgoraRtcCallTest.*:ClassEnds/AgoraRtcClassAfterClass.*:AgoraRtcEngineKitTest.*:AgoraRtcEngineKitDevices.*:AgoraRtcEngineChannelTest.*:AgoraRtcEngineTls*:AgoraRtcGstRelease.*:AgoraRtcMediaLimits.*'
    [test_learn_core]='LearnVendorKitMedia*'
    # In a process of their own: they point it at a sound server of their own before anything connects.
    [test_platform_sound]='AgoraRtcSoundDevicesTest.*'
)
# A run of another program's binary.
declare -A binaries=([test_platform_sound]=test_platform)
# The programs that also take config/tsan/qt-suppressions.txt (why, and what it costs: see there).
declare -A with_qt=([test_platform]=1 [test_platform_sound]=1 [test_learn_core]=1)
order=(test_signalling test_platform test_platform_sound test_learn_core)
if [[ -n $only ]]; then
    [[ -v "programs[$only]" ]] || { echo "tsan.sh: no program $only (one of: ${order[*]})" >&2 && exit 2; }
    order=("$only")
    [[ -z $filter ]] || programs[$only]=$filter
fi

if [[ -n $build ]]; then
    cmake --preset tsan >/dev/null
    mapfile -t targets < <(for name in "${order[@]}"; do echo "${binaries[$name]:-$name}"; done | sort -u)
    cmake --build build/tsan -j "${PEMVO_JOBS:-$(nproc)}" --target "${targets[@]}" pemvo-media-peer
fi

export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
reports="$root/build/tsan/reports"
rm -rf "$reports"
mkdir -p "$reports"

# Each test program runs in a session of its own (with the broker and media peers it starts).
# Once it returns, whatever is left of its session is ended (a crashed program leaves its broker
# running); a signal to this script ends the running session before the sound server goes.
source scripts/process-group.sh
source scripts/gtest-result.sh
# Runs one program; fails when it failed, did not finish its tests (a crash, or a fatal sanitizer
# error ending it with exitcode=0, leaves no gtest result) or ran none (skipped ones not counted).
run_tests() {
    local name=$1 result="$reports/gtest-$1.xml" code=0
    shift
    rm -f "$result"
    run_group "$name" "build/tsan/tests/${binaries[$name]:-$name}" "--gtest_output=xml:$result" "$@" || code=$?
    gtest_result_check "$name" "$result" "$code" || return 1
    [[ $code -eq 0 ]] || echo "tsan.sh: $name failed (status $code)" >&2
    return "$code"
}
# A sound server of this run's own, in a private folder, stopped when the run ends. On a server
# shared with other processes, every sink or source another process unloads makes each test
# process print "g_object_unref: assertion 'G_IS_OBJECT (object)' failed": Qt Multimedia's
# PulseAudio backend of this Qt release unrefs a removed device twice (loading and unloading a
# null sink shows it at will; no frame of ours is involved). None comes on a private server.
source scripts/private-audio.sh

# Every process (the media peer the call tests start included) writes its reports there.
# die_after_fork=0: the tests start the broker and the media peer with fork and exec.
# exitcode=0: a test program's exit status says whether its tests passed; the reports are judged
# below (those wholly inside the libraries do not fail the run). The sanitizer ends a program on a
# fatal error with this status too, which is why each program must also leave its gtest result
# and no report may be an "ERROR: ThreadSanitizer".
options="log_path=$reports/tsan halt_on_error=0 second_deadlock_stack=1 report_signal_unsafe=0 history_size=4 die_after_fork=0 exitcode=0"
# The sanitizer reads one suppressions file: the Qt entries are added for the programs that need them.
cat config/tsan/suppressions.txt config/tsan/qt-suppressions.txt >"$reports/suppressions-with-qt.txt"
# Time limits of the tests stretch by this factor under the sanitizer.
export PEMVO_TEST_TIME_FACTOR="${PEMVO_TEST_TIME_FACTOR:-8}"

status=0
for name in "${order[@]}"; do
    args=()
    [[ -z ${programs[$name]} ]] || args=("--gtest_filter=${programs[$name]}")
    suppressions="$root/config/tsan/suppressions.txt"
    [[ ! -v "with_qt[$name]" ]] || suppressions="$reports/suppressions-with-qt.txt"
    export TSAN_OPTIONS="suppressions=$suppressions $options"
    run_tests "$name" "${args[@]}" || status=1
done

# A report counts when one of its stacks has a frame of the project's code: its main stack (the
# unlock of a "unlock of an unlocked mutex", the lock of a "double lock"), the stack of one of its
# accesses, or of a lock taken, for a lock-order report. A frame is the project's when its file lies
# under this checkout (absolute, as a fresh build gives it) or under src/, tests/ or tools/ relative
# to the build folder (as ccache's base_dir makes it); the compiler's own sanitizer sources are not.
# A fatal error of the sanitizer (SEGV, failed check) fails the run wherever it happened.
python3 - "$reports" "$root" <<'PY' || status=1
import glob, re, sys
own = re.compile(r"\s(?:(?:\.\./)*(?:src|tests|tools)/(?!libsanitizer)|" + re.escape(sys.argv[2].rstrip("/") + "/") + ")")
access = re.compile(r"^\s*(Write|Read|Atomic|Previous|Mutex M\d+ acquired)")
fatal = re.compile(r"^.*(?:(?:ERROR|FATAL): ThreadSanitizer|ThreadSanitizer:? CHECK failed).*$", re.M)
total = ours = errors = 0
for path in sorted(glob.glob(sys.argv[1] + "/tsan*")):
    text = open(path, errors="replace").read()
    for line in fatal.findall(text):
        errors += 1
        print(f"--- fatal sanitizer error ({path}):\n{line.strip()}\n")
    for report in re.findall(r"WARNING: ThreadSanitizer.*?(?=\n={10,}\n|\Z)", text, re.S):
        total += 1
        blocks = report.split("\n", 1)[-1].split("\n\n")
        stacks = blocks[:1] + [b for b in blocks[1:] if access.match(b.strip().split("\n")[0])]
        if any(own.search(b) for b in stacks):
            ours += 1
            print(f"--- report with project frames ({path}):\n{report}\n")
print(f"ThreadSanitizer: {total} reports not suppressed, {ours} with project frames, "
      f"{total - ours} wholly inside the libraries; fatal errors: {errors}")
sys.exit(1 if ours or errors else 0)
PY
if [[ $status -ne 0 ]]; then
    echo "ThreadSanitizer run failed (reports in $reports)" >&2
fi
exit $status
