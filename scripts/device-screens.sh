#!/usr/bin/env bash
# Screenshots of the device test and the settings under Xvfb, with virtual sound devices:
#   bash scripts/device-screens.sh [OUTDIR]      (default build/debug/screens)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/debug/screens}
cmake --build build/debug --target pemvo-device-screens
if ! pactl info >/dev/null 2>&1; then
  # A server of its own, stopped when the script ends.
  source scripts/private-audio.sh
fi
xvfb-run -a -s "-screen 0 1440x900x24" build/debug/tools/device-screens/pemvo-device-screens "$out"
