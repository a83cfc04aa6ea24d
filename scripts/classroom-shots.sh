#!/usr/bin/env bash
# Screenshots of the real classroom under Xvfb: the sample service, a broker on a free loopback
# port and a simulated student, then pemvo-classroom-shots. Pictures go to the given folder.
#   scripts/classroom-shots.sh [out-folder] [--lesson ID]     (default build/debug/shots, 50004)
#   scripts/classroom-shots.sh FOLDER --board-walk 1420x690  only the slide deck in a window of that
#       size: zoomed in, scrolled, zoomed out, Reset and turned, a stroke along the page's edges after
#       each, and each step's scroll ranges printed
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/debug/shots}
shift || true
mkdir -p "$out"
work=$(mktemp -d)
pids=""
trap 'kill $pids 2>/dev/null || true; rm -rf "$work"' EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
bport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
build/debug/tools/sample-service/pemvo-sample-service --host 127.0.0.1 --port "$port" > "$work/service.log" 2>&1 &
pids="$pids $!"
bash scripts/make-broker-passwd.sh config/mosquitto/passwords.txt "$work/passwd" > /dev/null
sed -e "s|^listener .*|listener $bport 127.0.0.1|" -e "s|^password_file .*|password_file $work/passwd|" \
    -e "s|^acl_file .*|acl_file $PWD/config/mosquitto/acl|" config/mosquitto/mosquitto.conf > "$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" > "$work/mosquitto.log" 2>&1 &
pids="$pids $!"
sleep 1

export PEMVO_API_URL="http://127.0.0.1:$port" PEMVO_WEB_URL="http://127.0.0.1:$port"
export PEMVO_BROKER_URL="mqtt://127.0.0.1:$bport" HOME="$work/home"
# The teaching-plan panel holds a web view; as root it runs without the sandbox.
export QTWEBENGINE_DISABLE_SANDBOX=1
mkdir -p "$HOME"
build/debug/tools/sim-student/pemvo-sim-student --api "$PEMVO_API_URL" --lesson 50004 --say "Hello, teacher!" \
  < /dev/null > "$work/student.log" 2>&1 &
pids="$pids $!"
xvfb-run -a -s "-screen 0 1440x900x24" build/debug/tools/classroom-shots/pemvo-classroom-shots \
  --api "$PEMVO_API_URL" --out "$out" "$@"
echo "student saw:"; cat "$work/student.log"
