#!/usr/bin/env bash
# One teacher's day: the application open, class after class. Under its own Xvfb, against the sample
# service, a broker on a free loopback port and a private sound server, the application signs in as
# the sample teacher (driven by xdotool) and then, N times: a simulated student joins Grace Liu's
# lesson (the one that starts soon) with picture and sound, the teacher selects it and presses Start
# Class, stays T seconds with the student's picture arriving, closes the classroom window and waits.
# After each class it prints the application's descriptors, sockets, threads, resident memory and the
# processor time it used since the last line; at the end the growth a class from the 2nd class to
# the last.
#
#   bash bench/class-cycles.sh [debug|release] [classes (8)] [seconds in class (30)] [options]
#
#   --heaptrack      run the application under heaptrack (its file: build/<preset>/class-cycles/);
#                    heaptrack 1.4 of Debian 12 deadlocks it in the first class (bench/README.md)
#   --massif         run it under valgrind's massif (slow: give it 60 s a class and more)
#   --heap-stats     after each class also the live heap and the bytes malloc holds (glibc's
#                    malloc_stats through gdb; not with --massif)
#   --trim           after each class malloc_trim(0) through gdb, then RSS again (shows what of the
#                    resident memory is freed memory kept by the allocator)
#   --settle S       seconds between closing a class and measuring (5)
#   --shots          a screenshot in every class (the first class always has one)
#   --out DIR        where logs, screenshots and the profiler's file go (build/<preset>/class-cycles)
#
# Builds nothing: build/<preset> must hold pemvo-teacher, pemvo-sample-service and pemvo-sim-student.
# The environment reaches the application, e.g. MALLOC_ARENA_MAX=2.
set -euo pipefail
cd "$(dirname "$0")/.."
# Read whole before it runs: an edit of this file meanwhile does not reach a running measure.
{

preset=release
classes=8
seconds=30
tool=""
heap_stats=0
trim=0
settle=5
all_shots=0
out=""
positional=0
while [ $# -gt 0 ]; do
  case "$1" in
  --heaptrack) tool=heaptrack ;;
  --massif) tool=massif ;;
  --heap-stats) heap_stats=1 ;;
  --trim) trim=1 ;;
  --settle) settle=$2; shift ;;
  --shots) all_shots=1 ;;
  --out) out=$2; shift ;;
  -h | --help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  -*) echo "class-cycles: unknown option $1" >&2; exit 2 ;;
  *)
    case $positional in
    0) preset=$1 ;;
    1) classes=$1 ;;
    2) seconds=$1 ;;
    *) echo "class-cycles: too many arguments" >&2; exit 2 ;;
    esac
    positional=$((positional + 1))
    ;;
  esac
  shift
done

build="build/$preset"
app_bin="$build/src/app/pemvo-teacher"
service_bin="$build/tools/sample-service/pemvo-sample-service"
student_bin="$build/tools/sim-student/pemvo-sim-student"
for program in "$app_bin" "$service_bin" "$student_bin"; do
  [ -x "$program" ] || {
    echo "class-cycles: $program is missing; build it first: cmake --preset $preset &&" \
      "cmake --build $build -j 4 --target pemvo-teacher pemvo-sample-service pemvo-sim-student" >&2
    exit 1
  }
done
missing=""
need() { command -v "$1" >/dev/null || missing="$missing $2"; }
need Xvfb xvfb
need xdotool xdotool
need import imagemagick
need mosquitto mosquitto
need curl curl
[ "$tool" = heaptrack ] && need heaptrack heaptrack
[ "$tool" = massif ] && need valgrind valgrind
[ "$heap_stats" = 1 ] || [ "$trim" = 1 ] && need gdb gdb
if [ -n "$missing" ]; then
  echo "class-cycles: missing programs; install them with: apt-get install$missing" >&2
  exit 1
fi
if [ "$tool" = massif ] && { [ "$heap_stats" = 1 ] || [ "$trim" = 1 ]; }; then
  echo "class-cycles: --heap-stats and --trim need glibc's malloc, which massif replaces" >&2
  exit 2
fi

out=${out:-$build/class-cycles}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
log="$out/app.log"
rm -f "$out"/shot-*.png "$out"/student-*.log "$out/timeline.txt"

xvfb="" service="" broker="" launcher="" app="" student="" audio_started=0
stop() { # $1 pid: TERM, then KILL after 10 s
  local pid=$1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  trap - EXIT INT TERM
  [ -n "$student" ] && stop "$student"
  # The application, then its profiler, which then writes its file.
  [ -n "$launcher" ] && stop "$app" && stop "$launcher"
  stop "$broker"
  stop "$service"
  stop "$xvfb"
  [ "$audio_started" = 1 ] && PEMVO_AUDIO_DIR="$work/audio" bash scripts/virtual-audio.sh stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "class-cycles: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -display "$DISPLAY" -window root "$out/shot-failure.png" 2>/dev/null &&
    echo "class-cycles: the screen then: $out/shot-failure.png" >&2
  echo "class-cycles: the application's log: $log" >&2
  exit 1
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_log() { # $1 file, $2 text, $3 seconds, $4 how many occurrences (1)
  local deadline=$((SECONDS + $3)) count
  while [ $SECONDS -lt $deadline ]; do
    count=$(grep -c -- "$2" "$1" 2>/dev/null || true)
    [ "${count:-0}" -ge "${4:-1}" ] && return 0
    sleep 0.2
  done
  return 1
}

# The X server, the sample service, the broker and the sound server, each private to this run.
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=$(head -1 "$work/display")
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

port=$(free_port)
"$service_bin" --host 127.0.0.1 --port "$port" >"$out/service.log" 2>&1 &
service=$!
bport=$(free_port)
bash scripts/make-broker-passwd.sh config/mosquitto/passwords.txt "$work/passwd" >/dev/null
sed -e "s|^listener .*|listener $bport 127.0.0.1|" -e "s|^password_file .*|password_file $work/passwd|" \
  -e "s|^acl_file .*|acl_file $PWD/config/mosquitto/acl|" config/mosquitto/mosquitto.conf >"$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" >"$out/mosquitto.log" 2>&1 &
broker=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && (exec 3<>"/dev/tcp/127.0.0.1/$bport") 2>/dev/null && break
  sleep 0.1
done
curl -s -o /dev/null "http://127.0.0.1:$port/" || fail "the sample service did not start ($out/service.log)"
(exec 3<>"/dev/tcp/127.0.0.1/$bport") 2>/dev/null || fail "the broker did not start ($out/mosquitto.log)"
audio=$(PEMVO_AUDIO_DIR="$work/audio" bash scripts/virtual-audio.sh start)
audio_started=1
eval "$audio"

export HOME="$work/home" QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1
export PEMVO_API_URL="http://127.0.0.1:$port" PEMVO_WEB_URL="http://127.0.0.1:$port"
export PEMVO_BROKER_URL="mqtt://127.0.0.1:$bport" PEMVO_ICE_LOOPBACK_ONLY=1 PEMVO_MEDIA_TEST_DEVICES=1
mkdir -p "$HOME"

started=$(date +%s%N)
case "$tool" in
heaptrack)
  rm -f "$out"/heaptrack.pemvo-teacher.*
  heaptrack -o "$out/heaptrack.pemvo-teacher" "$app_bin" >"$log" 2>&1 &
  ;;
massif)
  rm -f "$out/massif.out"
  valgrind --tool=massif --time-unit=ms --massif-out-file="$out/massif.out" "$app_bin" >"$log" 2>&1 &
  ;;
*) "$app_bin" >"$log" 2>&1 & ;;
esac
launcher=$!
# The application's own process: the launcher itself, or a process below it (heaptrack's script).
app=""
for _ in $(seq 200); do
  for pid in $launcher $(pgrep -P "$launcher" 2>/dev/null) $(pgrep -g "$launcher" 2>/dev/null); do
    case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in
    */pemvo-teacher | *valgrind* | *massif*) app=$pid ;;
    esac
    [ "$tool" = massif ] && [ "$pid" = "$launcher" ] && app=$pid
    [ -n "$app" ] && break
  done
  [ -n "$app" ] && break
  sleep 0.1
done
[ -n "$app" ] || fail "the application did not start"

# Visible windows named "PemVo" at least $1 pixels wide, one id a line.
windows() {
  local id w
  for id in $(xdotool search --onlyvisible --name '^PemVo$' 2>/dev/null); do
    w=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    [ -n "$w" ] && [ "$w" -ge "$1" ] && echo "$id"
  done
  return 0
}
# Waits in this shell (so that Ctrl-C and TERM end it at once), and fails when the application ended.
wait_window() { # $1 width, $2 seconds, $3 an id to leave out; sets found
  local deadline=$((SECONDS + $2)) id
  found=""
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$app" 2>/dev/null || fail "the application ended"
    for id in $(windows "$1"); do
      [ "$id" != "${3:-}" ] && { found=$id; return 0; }
    done
    sleep 0.2
  done
  return 1
}
click_in() { # $1 window, $2 x, $3 y inside it
  # shellcheck disable=SC2034 # all set by the eval
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3))
  sleep 0.3
  xdotool click 1
}

# Signing in: e-mail, password, Return; then the device test's prompt of a first sign-in is closed.
slow=1
[ -n "$tool" ] && slow=6
wait_window 300 $((60 * slow)) || fail "no sign-in window"
login=$found
click_in "$login" 180 234 && xdotool type --delay 5 teacher@example.com
click_in "$login" 180 282 && xdotool type --delay 5 pemvo-sample
xdotool key Return
wait_window 800 $((60 * slow)) || fail "no main window after signing in"
main=$found
wait_log "$log" "刷新课程详情成功" $((60 * slow)) || fail "the main window got no lesson details"
prompt=""
for _ in $(seq 50); do
  prompt=$(xdotool search --onlyvisible --name 'Device|设备' 2>/dev/null | head -1)
  [ -n "$prompt" ] && break
  sleep 0.2
done
[ -n "$prompt" ] && click_in "$prompt" 20 20 && { wait_log "$log" "退出设备检测" 20 || fail "the device test's prompt did not close"; }
sleep 2

# Grace Liu's lesson's row in today's timetable: the timetable lists today's slots by start time.
lesson=50004
row=$(curl -s "http://127.0.0.1:$port/PcTeacher/getScheduleByDay?date=$(date -d 'today 00:00' +%s)&days=1" |
  python3 -c 'import json, sys
slots = json.load(sys.stdin)["data"][0]["data"]
slots.sort(key=lambda s: int(s["begin_time"]))
print([str(s["class_id"]) for s in slots].index(sys.argv[1]))' "$lesson") || fail "no lesson $lesson in today's timetable"

# Inside the main window (1024 × 670): the middle of the timetable's first row, the rows' pitch,
# and Start Class on the lesson pane.
row_x=150 row_y0=166 row_pitch=50 start_x=547 start_y=617

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
measure() { # prints: descriptors sockets threads rss-kB
  local fds sockets threads rss
  fds=$(find "/proc/$app/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  sockets=$(find "/proc/$app/fd" -mindepth 1 -maxdepth 1 -lname 'socket:*' 2>/dev/null | wc -l)
  threads=$(find "/proc/$app/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  rss=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$app/status")
  echo "$fds $sockets $threads $rss"
}
gdb_call() { # calls $1 in the application; its output goes to the application's log
  gdb -p "$app" -batch -nx -ex "call (void) $1" >/dev/null 2>&1 || true
}
heap() { # prints: live heap kB, bytes malloc holds kB (glibc's malloc_stats, all arenas and mmap)
  local mark
  mark=$(wc -l <"$log")
  gdb_call 'malloc_stats()'
  sleep 0.3
  tail -n +"$((mark + 1))" "$log" | awk '/^Total \(incl. mmap\):/ { t = 1 }
    t && /system bytes/ { s = $4 } t && /in use bytes/ { u = $5 }
    END { printf "%d %d\n", u / 1024, s / 1024 }'
}

# The processor time the application used (all threads), in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
header="class  descriptors  sockets  threads  RSS MB  CPU s"
[ "$heap_stats" = 1 ] && header="$header  live heap MB  malloc holds MB"
[ "$trim" = 1 ] && header="$header  RSS after trim MB"
settings=$(env | grep -E '^(MALLOC_|GLIBC_TUNABLES=)' | tr '\n' ' ' || true)
echo "$preset build, $classes classes of $seconds s${tool:+, under $tool}${settings:+, $settings}"
read -r f s t r <<<"$(measure)"
cpu=$(ticks)
echo "signed in: $f descriptors, $s sockets, $t threads, RSS $((r / 1024)) MB"
echo "$header"

declare -a F S T R H
for n in $(seq 1 "$classes"); do
  # The student joins first and stays until the teacher has left.
  rm -f "$work/student-in"
  mkfifo "$work/student-in"
  "$student_bin" --api "$PEMVO_API_URL" --broker "$PEMVO_BROKER_URL" --lesson "$lesson" \
    <"$work/student-in" >"$out/student-$n.log" 2>&1 &
  student=$!
  exec 4>"$work/student-in"
  wait_log "$out/student-$n.log" "channelJoined" 30 || fail "class $n: the simulated student did not join ($out/student-$n.log)"

  pictures=$(grep -c "firstRemoteVideo" "$log" || true)
  # A busy application (under a profiler) may miss a click: the press shows in its log.
  presses=$(grep -c "进入课堂，lessonid = $lesson" "$log" || true)
  for _ in 1 2 3; do
    click_in "$main" "$row_x" $((row_y0 + row * row_pitch))
    sleep "$slow"
    click_in "$main" "$start_x" "$start_y"
    wait_log "$log" "进入课堂，lessonid = $lesson" $((10 * slow)) $((presses + 1)) && break
  done
  wait_window 1000 $((30 * slow)) "$main" || fail "class $n: the classroom window did not open after Start Class"
  classroom=$found
  wait_log "$log" "firstRemoteVideo" $((30 * slow)) $((pictures + 1)) ||
    fail "class $n: the student's picture did not arrive in the classroom"
  sleep "$seconds"
  if [ "$n" = 1 ] || [ "$all_shots" = 1 ]; then
    import -window root "$out/shot-class-$n.png"
  fi
  click_in "$classroom" 26 22
  for _ in $(seq $((100 * slow))); do
    windows 1000 | grep -qx "$classroom" || break
    sleep 0.2
  done
  windows 1000 | grep -qx "$classroom" && fail "class $n: the classroom window did not close"
  echo leave >&4
  exec 4>&-
  for _ in $(seq 100); do kill -0 "$student" 2>/dev/null || break; sleep 0.1; done
  stop "$student"
  student=""
  sleep "$settle"

  read -r f s t r <<<"$(measure)"
  F[n]=$f S[n]=$s T[n]=$t R[n]=$r
  # When each measure was taken, for a profiler's timeline (ms since the application started).
  echo "class $n measured at $((($(date +%s%N) - started) / 1000000)) ms" >>"$out/timeline.txt"
  now=$(ticks)
  line=$(printf '%5d  %11d  %7d  %7d  %6s  %5s' "$n" "$f" "$s" "$t" "$(mb "$r")" \
    "$(awk -v d=$((now - cpu)) -v hz="$hz" 'BEGIN { printf "%.1f", d / hz }')")
  cpu=$now
  if [ "$heap_stats" = 1 ]; then
    read -r used held <<<"$(heap)"
    H[n]=$used
    line="$line  $(printf '%12s  %15s' "$(mb "$used")" "$(mb "$held")")"
  fi
  if [ "$trim" = 1 ]; then
    gdb_call 'malloc_trim(0)'
    read -r _ _ _ trimmed <<<"$(measure)"
    line="$line  $(printf '%17s' "$(mb "$trimmed")")"
  fi
  echo "$line"
done

if [ "$classes" -ge 3 ]; then
  per() { awk -v d="$1" -v n="$classes" -v u="${2:-1}" 'BEGIN { printf "%.2f", d / u / (n - 2) }'; }
  printf 'growth a class, class 2 to %d: %s descriptors, %s sockets, %s threads, %s MB RSS' "$classes" \
    "$(per $((F[classes] - F[2])))" "$(per $((S[classes] - S[2])))" "$(per $((T[classes] - T[2])))" \
    "$(per $((R[classes] - R[2])) 1024)"
  [ "$heap_stats" = 1 ] && printf ', %s MB live heap' "$(per $((H[classes] - H[2])) 1024)"
  echo
fi

# The application quits from its PemVo menu, so that a profiler sees a whole run.
click_in "$main" 30 8
sleep 1
click_in "$main" 70 143
for _ in $(seq $((300 * slow))); do kill -0 "$launcher" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$launcher" 2>/dev/null; then
  echo "class-cycles: the application did not quit from its menu; ended with TERM" >&2
fi
stop "$launcher"
launcher=""
case "$tool" in
heaptrack)
  file=$(ls -t "$out"/heaptrack.pemvo-teacher.* 2>/dev/null | head -1)
  echo "heaptrack's file: $file (heaptrack_print --print-leaks 1 -f $file)"
  ;;
massif) echo "massif's file: $out/massif.out (ms_print $out/massif.out)" ;;
esac
exit 0
}
