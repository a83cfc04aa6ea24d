#!/usr/bin/env bash
# Installs what is missing, builds, starts the local sample service on loopback and the
# application pointed at it. Sign in with teacher@example.com / pemvo-sample.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset debug
cmake --build --preset debug -j "$(nproc)"

port=${PEMVO_SAMPLE_PORT:-8088}
# PEMVO_SAMPLE_OPTIONS passes options to the service, e.g. "--clock 10:10 --empty-day 1".
# shellcheck disable=SC2086
build/debug/tools/sample-service/pemvo-sample-service --host 127.0.0.1 --port "$port" ${PEMVO_SAMPLE_OPTIONS:-} \
  > build/debug/sample-service.log 2>&1 &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  if curl -s -o /dev/null "http://127.0.0.1:$port/"; then break; fi
  sleep 0.1
done
echo "Sample service on http://127.0.0.1:$port (log: build/debug/sample-service.log)"

export PEMVO_API_URL="http://127.0.0.1:$port" PEMVO_WEB_URL="http://127.0.0.1:$port"
app=build/debug/src/app/pemvo-teacher
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under Xvfb (xvfb-run)."
  xvfb-run -a -s "-screen 0 1440x900x24" "$app" "$@"
else
  "$app" "$@"
fi
