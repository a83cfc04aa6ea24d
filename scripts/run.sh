#!/usr/bin/env bash
# Installs what is missing, builds, starts the local sample service and the signalling broker
# (config/mosquitto) on loopback and the application pointed at them. Sign in with
# teacher@example.com / pemvo-sample. With PEMVO_SIM_STUDENT=1 a simulated student also joins the
# lesson that starts soon (build/debug/sim-student.log).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset debug
cmake --build --preset debug -j "$(nproc)"

# Without a sound server the device test gets a virtual speaker and microphone: a server of this
# run's own (scripts/private-audio.sh), stopped when the application quits. A server found running
# is left alone.
audio_started=''
if ! pactl info >/dev/null 2>&1; then
  source scripts/private-audio.sh
  audio_started=1
fi

port=${PEMVO_SAMPLE_PORT:-8088}
# PEMVO_SAMPLE_OPTIONS passes options to the service, e.g. "--clock 10:10 --empty-day 1".
# shellcheck disable=SC2086
build/debug/tools/sample-service/pemvo-sample-service --host 127.0.0.1 --port "$port" ${PEMVO_SAMPLE_OPTIONS:-} \
  > build/debug/sample-service.log 2>&1 &
service=$!
broker=""
student=""
# Replaces private-audio.sh's trap, whose stop it runs too.
on_exit() {
  kill $student $broker "$service" 2>/dev/null || true
  [ -z "$audio_started" ] || private_audio_stop
}
trap on_exit EXIT
for _ in $(seq 50); do
  if curl -s -o /dev/null "http://127.0.0.1:$port/"; then break; fi
  sleep 0.1
done
echo "Sample service on http://127.0.0.1:$port (log: build/debug/sample-service.log)"

# The broker of the classroom's signalling and media presence, with the sample accounts.
if (exec 3<>/dev/tcp/127.0.0.1/1883) 2>/dev/null; then
  echo "A broker already listens on 127.0.0.1:1883: using it."
else
  bash scripts/make-broker-passwd.sh > /dev/null
  mosquitto -c config/mosquitto/mosquitto.conf > build/debug/mosquitto.log 2>&1 &
  broker=$!
  for _ in $(seq 50); do
    if (exec 3<>/dev/tcp/127.0.0.1/1883) 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "Broker on mqtt://127.0.0.1:1883 (log: build/debug/mosquitto.log)"
fi

export PEMVO_API_URL="http://127.0.0.1:$port" PEMVO_WEB_URL="http://127.0.0.1:$port"
export PEMVO_BROKER_URL="mqtt://127.0.0.1:1883"
# The classroom's teaching-plan panel holds a web view, which runs as root only without its sandbox.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
if [ "${PEMVO_SIM_STUDENT:-0}" = 1 ]; then
  build/debug/tools/sim-student/pemvo-sim-student --say "Hello, teacher!" < /dev/null \
    > build/debug/sim-student.log 2>&1 &
  student=$!
  echo "Simulated student joining the lesson that starts soon (log: build/debug/sim-student.log)"
fi
app=build/debug/src/app/pemvo-teacher
# In a session of its own: a HUP, INT or TERM to this script ends the application with xvfb-run and
# Xvfb, then the EXIT trap ends the rest (scripts/process-group.sh).
source scripts/process-group.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under Xvfb (xvfb-run)."
  run_group application xvfb-run -a -s "-screen 0 1440x900x24" "$app" "$@"
else
  run_group application "$app" "$@"
fi
