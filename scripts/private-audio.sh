# shellcheck shell=bash
# Sourced by a script (from the repository's folder) that needs a sound server of its own:
# starts one (scripts/virtual-audio.sh) in a new temporary folder and, through the script's EXIT
# trap, stops that server and removes its folder when the script ends, on failure too. A server
# that another script or user started is never touched. Replaces the script's EXIT trap.
#
#   source scripts/private-audio.sh    # exports PEMVO_AUDIO_DIR and PULSE_SERVER

export PEMVO_AUDIO_DIR
PEMVO_AUDIO_DIR=$(mktemp -d /tmp/pemvo-private-audio-XXXXXX) # short: the socket path has a limit
private_audio_stop() {
  bash scripts/virtual-audio.sh stop || true
  rm -rf "$PEMVO_AUDIO_DIR"
}
trap private_audio_stop EXIT
# Assigned first: set -e sees a server that did not start, where it would not inside eval.
audio=$(bash scripts/virtual-audio.sh start)
eval "$audio"
