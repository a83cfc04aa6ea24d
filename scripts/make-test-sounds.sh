#!/usr/bin/env bash
# Makes the device test's sounds under resources/sounds/: the speaker test's spoken phrase as MP3
# (what the engine plays) and as WAV. The results are committed, so a build never needs these
# tools; run this again only to change the sounds. Needs: espeak-ng, sox, lame.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/resources/sounds"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for tool in espeak-ng sox lame; do
  command -v "$tool" >/dev/null || { echo "make-test-sounds: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
mkdir -p "$out"

espeak-ng -v en-us -s 150 -w "$work/voice.wav" \
  "Hello! This is the speaker test. If you can hear this voice clearly, your speaker works."
# A soft chime before the voice, mono 44.1 kHz, levels normalised with some headroom.
sox -n -r 44100 -c 1 "$work/chime.wav" synth 0.35 sine 880 fade q 0.02 0.35 0.3 vol 0.4
sox -n -r 44100 -c 1 "$work/gap.wav" trim 0 0.25
sox "$work/voice.wav" -r 44100 -c 1 "$work/voice44.wav"
sox "$work/chime.wav" "$work/gap.wav" "$work/voice44.wav" "$work/gap.wav" "$work/all.wav" norm -3
sox "$work/all.wav" -r 22050 -b 16 "$out/platform_audio_test_voice.wav"
lame --quiet -b 64 -m m "$work/all.wav" "$out/platform_audio_test_voice_en.mp3"
ls -l "$out"
