#!/usr/bin/env bash
# Starts and ends every benchmark program and the application many times and checks that each one
# exits with status 0, so that a crash on the way out (a late destructor, a library's exit handler)
# shows up:
#
#   bash scripts/exit-repeat.sh [debug|release] [runs] [bench|app|all]
#
# The benchmarks run short (`--benchmark_min_time`; the media call one side only), since only their
# ending matters here. The application runs under its own Xvfb against the sample service: it signs
# in as the sample teacher, closes the device test's prompt and is quit from its PemVo menu, driven
# with xdotool. Logs of failed runs are kept in build/<preset>/exit-repeat/.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:-release}
runs=${2:-20}
what=${3:-all}
build="build/$preset"
logs="$build/exit-repeat"
mkdir -p "$logs"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} QTWEBENGINE_DISABLE_SANDBOX=1
# A sound server of these runs' own, stopped when the script ends.
source scripts/private-audio.sh

failed=0

bench_args() {
  case "$1" in
  bench_media_bench) echo "--engine" ;;
  bench_board_bench) echo "--benchmark_min_time=0.01 --benchmark_filter=/50$" ;;
  bench_startup_bench) echo "--benchmark_min_time=0.01 --benchmark_repetitions=1" ;;
  *) echo "--benchmark_min_time=0.01" ;;
  esac
}

if [ "$what" = bench ] || [ "$what" = all ]; then
  for program in "$build"/bench/bench_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    name=$(basename "$program")
    ok=0
    begin=$SECONDS
    for run in $(seq 1 "$runs"); do
      log="$logs/$name-$run.log"
      status=0
      # shellcheck disable=SC2046
      if [ "$name" = bench_startup_bench ]; then
        xvfb-run -a -s "-screen 0 1440x900x24" "$program" $(bench_args "$name") >"$log" 2>&1 || status=$?
      else
        "$program" $(bench_args "$name") >"$log" 2>&1 || status=$?
      fi
      if [ "$status" = 0 ]; then
        ok=$((ok + 1))
        rm -f "$log"
      else
        echo "$name run $run: exit status $status (log: $log)"
      fi
    done
    echo "$name: $ok of $runs exited with status 0 ($((SECONDS - begin)) s)"
    [ "$ok" = "$runs" ] || failed=1
  done
fi

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits up to $2 seconds for a visible window named "PemVo" of at least $1 pixels wide; prints its id.
wait_window() {
  local deadline=$((SECONDS + $2)) id w
  while [ $SECONDS -lt $deadline ]; do
    for id in $(xdotool search --onlyvisible --name '^PemVo$' 2>/dev/null); do
      w=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
      if [ -n "$w" ] && [ "$w" -ge "$1" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.2
  done
  return 1
}

# Clicks at ($2, $3) inside window $1.
click_in() {
  local x y
  eval "$(xdotool getwindowgeometry --shell "$1")"
  x=$((X + $2))
  y=$((Y + $3))
  xdotool mousemove "$x" "$y"
  sleep 0.3
  xdotool click 1
}

wait_log() { # $1 file, $2 text, $3 seconds
  local deadline=$((SECONDS + $3))
  while [ $SECONDS -lt $deadline ]; do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}

# Called as `app_run … || status=$?`, so that set -e leaves its steps alone: each one's failure is
# judged by the run's status.
app_run() { # $1 log file; returns the application's exit status, 200+ for a driving failure
  local home port display service app status win log=$1
  home=$(mktemp -d)
  port=$(free_port)
  # Xvfb picks a free display itself and says which, so parallel runs never race for one.
  Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$log.display" >/dev/null 2>&1 &
  local xvfb=$!
  for _ in $(seq 100); do
    [ -s "$log.display" ] && break
    sleep 0.1
  done
  display=$(head -1 "$log.display")
  rm -f "$log.display"
  "$build/tools/sample-service/pemvo-sample-service" --host 127.0.0.1 --port "$port" >"$log.service" 2>&1 &
  service=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.1
  done
  (
    export DISPLAY=":$display" HOME="$home" QT_QPA_PLATFORM=xcb
    export PEMVO_API_URL="http://127.0.0.1:$port" PEMVO_WEB_URL="http://127.0.0.1:$port"
    "$build/src/app/pemvo-teacher" >"$log" 2>&1 &
    app=$!
    status=200
    if win=$(wait_window 300 60); then
      # The sign-in window: e-mail, then password, then Return.
      click_in "$win" 180 234 && xdotool type --delay 5 teacher@example.com
      click_in "$win" 180 282 && xdotool type --delay 5 pemvo-sample
      xdotool key Return
      # The main window, with the device test's prompt over it on a first sign-in.
      if main=$(wait_window 800 60) && wait_log "$log" "刷新课程详情成功" 60; then
        for _ in $(seq 20); do
          prompt=$(xdotool search --onlyvisible --name 'Device|设备' 2>/dev/null | head -1)
          [ -n "$prompt" ] && break
          sleep 0.2
        done
        # Close the prompt from its close button (top left), then PemVo > Quit PemVo.
        [ -n "$prompt" ] && click_in "$prompt" 20 20 && wait_log "$log" "退出设备检测" 20
        click_in "$main" 30 8
        sleep 1
        click_in "$main" 70 143
      fi
    fi
    # Quit from the menu, or end the run when driving failed.
    for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$app" 2>/dev/null; then
      kill -TERM "$app"
      wait "$app"
      exit 201
    fi
    wait "$app"
    status=$?
    exit "$status"
  )
  status=$?
  kill "$service" "$xvfb" 2>/dev/null
  wait "$service" "$xvfb" 2>/dev/null
  rm -rf "$home"
  return "$status"
}

if [ "$what" = app ] || [ "$what" = all ]; then
  ok=0
  for run in $(seq 1 "$runs"); do
    log="$logs/app-$run.log"
    status=0
    app_run "$log" || status=$?
    if [ "$status" = 0 ]; then
      ok=$((ok + 1))
      rm -f "$log" "$log.service"
    else
      echo "application run $run: exit status $status (log: $log)"
    fi
  done
  echo "application, signed in and quit from its menu: $ok of $runs exited with status 0"
  [ "$ok" = "$runs" ] || failed=1
fi

exit "$failed"
