#!/usr/bin/env bash
# A private PulseAudio server with virtual devices, for tests and for machines without sound:
# a null sink as the speaker ("PemVo-Speaker") and a microphone ("PemVo-Microphone") that hears
# a steady tone (a null sink fed by module-sine, behind module-remap-source: Qt lists no monitor
# sources, and module-sine-source delivers in two-second bursts).
#
#   audio=$(bash scripts/virtual-audio.sh start) && eval "$audio"   # starts it (once), exports PULSE_SERVER
#   bash scripts/virtual-audio.sh stop     # returns once it has ended
#
# The server lives in $PEMVO_AUDIO_DIR (default /tmp/pemvo-audio-$UID) until stopped.
set -euo pipefail

dir=${PEMVO_AUDIO_DIR:-/tmp/pemvo-audio-$(id -u)}
socket="$dir/native"
export PULSE_SERVER="unix:$socket" PULSE_RUNTIME_PATH="$dir/run" PULSE_STATE_PATH="$dir/state"
export PULSE_CONFIG_PATH="$dir/config" PULSE_COOKIE="$dir/cookie"

answers() { pactl info >/dev/null 2>&1; }

case "${1:-start}" in
start)
  command -v pulseaudio >/dev/null || { echo "virtual-audio: pulseaudio is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  mkdir -p "$dir/run" "$dir/state" "$dir/config"
  if ! answers; then
    rm -f "$socket"
    pulseaudio --daemonize=yes --exit-idle-time=-1 --use-pid-file=yes --log-target="file:$dir/pulseaudio.log" \
      -n \
      --load="module-native-protocol-unix socket=$socket auth-anonymous=1" \
      --load="module-null-sink sink_name=pemvo_speaker sink_properties=device.description=PemVo-Speaker" \
      --load="module-null-sink sink_name=pemvo_mic_feed sink_properties=device.description=PemVo-Microphone-Feed" \
      --load="module-sine sink=pemvo_mic_feed frequency=440" \
      --load="module-remap-source master=pemvo_mic_feed.monitor source_name=pemvo_microphone source_properties=device.description=PemVo-Microphone" \
      >/dev/null 2>&1 || true
    for _ in $(seq 50); do answers && break; sleep 0.1; done
    answers || { echo "virtual-audio: the server did not start (see $dir/pulseaudio.log)" >&2; exit 1; }
    pactl set-default-sink pemvo_speaker
    pactl set-default-source pemvo_microphone
    # The server's main thread passes what clients write on to its devices and asks them for more.
    # It runs in a session (and scheduling group) of its own: with two test suites at once it waited
    # up to 280 ms to run, and streams fed on time ran dry. Real-time at the lowest priority, under
    # the programs' sound threads (3) and its own devices' threads (5), so it never preempts those.
    # Where the system does not grant it, the server runs as it is.
    chrt --rr -p 1 "$(cat "$dir/run/pid")" >/dev/null 2>&1 || true
  fi
  echo "export PULSE_SERVER='$PULSE_SERVER'"
  ;;
stop)
  if answers; then
    pid=$(cat "$dir/run/pid" 2>/dev/null || true)
    pactl exit >/dev/null 2>&1 || true
    # The server ends after it answered: wait for it, so that its folder can go right after and
    # a caller that checks sees it gone (a zombie has ended).
    for _ in $(seq 50); do
      # shellcheck disable=SC2009 # pgrep cannot leave zombies out
      if [ -z "$pid" ] || ! ps -o stat= -p "$pid" | grep -qv '^Z'; then break; fi
      sleep 0.1
    done
  fi
  ;;
*)
  echo "usage: $0 [start|stop]" >&2
  exit 2
  ;;
esac
