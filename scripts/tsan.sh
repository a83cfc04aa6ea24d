#!/usr/bin/env bash
# Builds the media engine's tests with ThreadSanitizer (preset tsan, build/tsan) and runs the
# tests of the broker connection and the signalling kit (which hand a client between three
# threads), the engine's call and engine tests and the gateway's media tests. Fails when a report has a frame of
# the project's own code (any file under the checkout); reports wholly inside Qt, GLib, GStreamer or
# PulseAudio are kept out by config/tsan/suppressions.txt, each entry with its reason.
#   scripts/tsan.sh            build, run, check
#   scripts/tsan.sh --no-build run and check the last build
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

if [[ "${1:-}" != "--no-build" ]]; then
    cmake --preset tsan >/dev/null
    cmake --build build/tsan -j "${PEMVO_JOBS:-$(nproc)}" --target test_signalling test_platform test_learn_core \
        pemvo-media-peer
fi

export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
# A sound server of this run's own, in a private folder, stopped when the run ends. On a server
# shared with other processes, every sink or source another process unloads makes each test
# process print "g_object_unref: assertion 'G_IS_OBJECT (object)' failed": Qt Multimedia's
# PulseAudio backend of this Qt release unrefs a removed device twice (loading and unloading a
# null sink shows it at will; no frame of ours is involved). None comes on a private server.
export PEMVO_AUDIO_DIR
PEMVO_AUDIO_DIR=$(mktemp -d /tmp/pemvo-tsan-audio-XXXXXX) # short: the socket path has a limit
stop_audio() {
    bash scripts/virtual-audio.sh stop || true
    rm -rf "$PEMVO_AUDIO_DIR"
}
trap stop_audio EXIT
# Each test program runs as a process group of its own (with the broker and media peers it
# starts), so that a signal to this script ends them before their sound server goes.
running=
run_tests() {
    setsid "$@" &
    running=$!
    local code=0
    wait "$running" || code=$?
    running=
    return "$code"
}
end_tests() {
    if [[ -n $running ]]; then
        kill -TERM -- "-$running" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 -- "-$running" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$running" 2>/dev/null || true
    fi
    exit "$1"
}
trap 'end_tests 143' TERM
trap 'end_tests 130' INT
# Assigned first: set -e sees a server that did not start, where it would not inside eval.
audio=$(bash scripts/virtual-audio.sh start)
eval "$audio"
reports="$root/build/tsan/reports"
rm -rf "$reports"
mkdir -p "$reports"
# Every process (the media peer the call tests start included) writes its reports there.
# die_after_fork=0: the tests start the broker and the media peer with fork and exec.
# exitcode=0: a test program's exit status says whether its tests passed; the reports are judged
# below (those wholly inside the libraries do not fail the run).
export TSAN_OPTIONS="suppressions=$root/config/tsan/suppressions.txt log_path=$reports/tsan halt_on_error=0 second_deadlock_stack=1 report_signal_unsafe=0 history_size=4 die_after_fork=0 exitcode=0"
# Time limits of the tests stretch by this factor under the sanitizer.
export PEMVO_TEST_TIME_FACTOR="${PEMVO_TEST_TIME_FACTOR:-8}"

status=0
run_tests build/tsan/tests/test_signalling || status=$?
run_tests build/tsan/tests/test_platform \
    --gtest_filter='AgoraRtcCallTest.*:AgoraRtcEngineKitTest.*:AgoraRtcEngineKitDevices.*:AgoraRtcEngineChannelTest.*' \
    || status=$?
run_tests build/tsan/tests/test_learn_core --gtest_filter='LearnVendorKitMedia*' || status=$?

# A report counts when one of its stacks has a frame of the project's code: its main stack (the
# unlock of a "unlock of an unlocked mutex", the lock of a "double lock"), the stack of one of its
# accesses, or of a lock taken, for a lock-order report. A frame is the project's when its file lies
# under this checkout (absolute, as a fresh build gives it) or under src/, tests/ or tools/ relative
# to the build folder (as ccache's base_dir makes it); the compiler's own sanitizer sources are not.
python3 - "$reports" "$root" <<'PY' || status=1
import glob, re, sys
own = re.compile(r"\s(?:(?:\.\./)*(?:src|tests|tools)/(?!libsanitizer)|" + re.escape(sys.argv[2].rstrip("/") + "/") + ")")
access = re.compile(r"^\s*(Write|Read|Atomic|Previous|Mutex M\d+ acquired)")
total = ours = 0
for path in sorted(glob.glob(sys.argv[1] + "/tsan*")):
    text = open(path, errors="replace").read()
    for report in re.findall(r"WARNING: ThreadSanitizer.*?(?=\n={10,}\n|\Z)", text, re.S):
        total += 1
        blocks = report.split("\n", 1)[-1].split("\n\n")
        stacks = blocks[:1] + [b for b in blocks[1:] if access.match(b.strip().split("\n")[0])]
        if any(own.search(b) for b in stacks):
            ours += 1
            print(f"--- report with project frames ({path}):\n{report}\n")
print(f"ThreadSanitizer: {total} reports not suppressed, {ours} with project frames")
sys.exit(1 if ours else 0)
PY
if [[ $status -ne 0 ]]; then
    echo "ThreadSanitizer run failed (reports in $reports)" >&2
fi
exit $status
