# Helpers of the desktop tests: the show under Weston (as a native Wayland client or as an X
# client of Weston's Xwayland) or under openbox, keys and clicks sent to the compositor's window,
# screenshots, the compositor's record of what the show drew, and the processes a run leaves.
# Source it; BUILD and SOURCE are the script's arguments.
set -euo pipefail
BUILD=${1:?build folder}
SOURCE=${2:?source folder}
export LIBGL_ALWAYS_SOFTWARE=1
# Two of llvmpipe's threads for each show (and Weston), so that the tests running beside these
# keep their share of the machine.
export LP_NUM_THREADS=2
WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""
WESTON_PID=""
PROTO_PID=""
WM_PID=""
SEEN_PIDS=""
TITLE="Tremavolk Invite! by plinto/Gruvant"
# Sound into a file; the warm-up's shader cache of the test's own, filled by the first run.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw" SDL_AUDIO_SAMPLES=884
export XDG_CACHE_HOME="$WORK/cache"

cleanup() {
  local pid
  [ -n "$APP_PID" ] && kill -9 "$APP_PID" 2>/dev/null || true
  for pid in $SEEN_PIDS; do kill -9 "$pid" 2>/dev/null || true; done
  for pid in "$PROTO_PID" "$WM_PID" "$WESTON_PID"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  [ -n "$WESTON_PID" ] && wait "$WESTON_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -s "$WORK/err" ] && sed 's/^/  show: /' "$WORK/err" >&2
  exit 1
}

. "$SOURCE/tests/x_session.sh"

# start_weston: Weston's X11 backend in a 1280x800 window of a private Xvfb (OUTER), with its
# own runtime folder and socket, and its Xwayland (XWAYLAND, the X display of its X clients).
# Keys and clicks reach Weston through OUTER's pointer, which is kept inside its window.
start_weston() {
  local i
  start_xvfb 1280x800x24
  OUTER=$DISPLAY
  unset DISPLAY
  export XDG_RUNTIME_DIR="$WORK/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  export WAYLAND_DISPLAY="invite-desktop-$$"
  DISPLAY=$OUTER weston --backend=x11-backend.so --width=1280 --height=800 --xwayland \
    --socket="$WAYLAND_DISPLAY" --debug --idle-time=0 --no-config --use-pixman >"$WORK/weston.log" 2>&1 &
  WESTON_PID=$!
  XWAYLAND=""
  for i in $(seq 200); do
    XWAYLAND=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$WORK/weston.log")
    [ -n "$XWAYLAND" ] && [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break
    kill -0 "$WESTON_PID" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$XWAYLAND" ] || fail "Weston did not start: $(tail -5 "$WORK/weston.log")"
  pointer 1200 700
}

# key KEY...: typed into whatever Weston (or the window manager) has focused.
key() { DISPLAY=$OUTER timeout 5 xdotool key "$@" 2>/dev/null || true; }
# pointer X Y: puts the compositor's pointer at X Y. Weston's X11 backend moves its pointer by
# the steps the X pointer takes, held within the output, so the two are first brought together
# in the output's far corner.
pointer() {
  local at
  for at in "0 0" "1279 799" "$1 $2"; do
    DISPLAY=$OUTER timeout 5 xdotool mousemove $at 2>/dev/null || true
    sleep 0.15
  done
}
click() {
  pointer "$1" "$2"
  DISPLAY=$OUTER timeout 5 xdotool click 1 2>/dev/null || true
}

# scene: Weston's scene graph, one view a line: "ROLE|PID|TITLE|X1 Y1 X2 Y2".
scene() {
  timeout 10 weston-debug scene-graph 2>/dev/null | awk '
    /^\t*View [0-9]+ \(role/ {
      if (v != "") print v
      role = $0; sub(/.*\(role /, "", role); sub(/,.*/, "", role)
      pid = $0; sub(/.*PID /, "", pid); sub(/,.*/, "", pid)
      title = ""
      if (index($0, "top-level window '\''")) { title = $0; sub(/.*top-level window '\''/, "", title); sub(/'\''[^'\'']*$/, "", title) }
      v = role "|" pid "|" title "|"; next }
    /^\t*position: \(/ && v != "" && substr(v, length(v)) == "|" {
      p = $0; sub(/.*position: \(/, "", p); sub(/\) -> \(/, " ", p); sub(/\).*/, "", p)
      gsub(/,/, "", p); print v p; v = "" }
    END { if (v != "") print v }'
}

# view TITLE [SECONDS]: waits for a top-level view of that title; prints "X1 Y1 X2 Y2".
view() {
  local i line
  for i in $(seq $((${2:-20} * 4))); do
    line=$(scene | awk -F'|' -v t="$1" '$3 == t { print $4; exit }')
    if [ -n "$line" ]; then echo "$line"; return 0; fi
    sleep 0.25
  done
  return 1
}

# view_gone TITLE [SECONDS]: waits until no view has that title.
view_gone() {
  local i
  for i in $(seq $((${2:-3} * 4))); do
    scene | awk -F'|' -v t="$1" '$3 == t { found = 1 } END { exit !found }' || return 0
    sleep 0.25
  done
  return 1
}

# shot NAME: a screenshot of Weston's output into $WORK/NAME.png.
shot() {
  local file
  rm -f "$WORK"/wayland-screenshot-*.png
  (cd "$WORK" && timeout 20 weston-screenshooter >/dev/null 2>&1) || fail "no screenshot"
  file=$(ls "$WORK"/wayland-screenshot-*.png 2>/dev/null | head -1)
  [ -n "$file" ] || fail "weston-screenshooter wrote nothing"
  mv "$file" "$WORK/$1.png"
}

# record_protocol / stop_protocol: Weston's dump of every client's requests into
# $WORK/proto.log while the show runs.
record_protocol() {
  rm -f "$WORK/proto.log"
  timeout 300 weston-debug proto -o "$WORK/proto.log" >/dev/null 2>&1 &
  PROTO_PID=$!
  sleep 0.3
}
# The dump is given 5 s to end, and is killed if it has not: a wait without end would hold the
# test until its own time runs out, with nothing said.
stop_protocol() {
  local i
  if [ -n "$PROTO_PID" ]; then
    kill "$PROTO_PID" 2>/dev/null || true
    for i in $(seq 50); do
      kill -0 "$PROTO_PID" 2>/dev/null || break
      sleep 0.1
    done
    pkill -KILL -P "$PROTO_PID" 2>/dev/null || true
    kill -KILL "$PROTO_PID" 2>/dev/null || true
    wait "$PROTO_PID" 2>/dev/null || true
  fi
  PROTO_PID=""
}

picture() { /usr/bin/python3 "$SOURCE/tests/desktop/check_picture.py" "$@"; }

# note_children: remembers every process below the show now (its box helpers, zenity, the
# warm-up's copy), so that the end of the run can check that none is left.
note_children() {
  local found pid
  found=$(ps -e -o pid=,ppid= | awk -v root="$APP_PID" '
    { parent[$1] = $2 } END { for (p in parent) { q = parent[p]
      while (q != "" && q != 0 && q != 1) { if (q == root) { print p; break } q = parent[q] } } }')
  for pid in $found; do
    case " $SEEN_PIDS " in *" $pid "*) ;; *) SEEN_PIDS="$SEEN_PIDS $pid" ;; esac
  done
}

# no_zombie WHAT: no child of the show has ended without being reaped.
no_zombie() {
  local z
  z=$(ps -o pid=,stat=,comm= --ppid "$APP_PID" 2>/dev/null | awk '$2 ~ /^Z/' || true)
  [ -z "$z" ] || fail "$1: a child of the show is left unreaped: $z"
}

# none_left WHAT: none of the processes seen below the show is still there.
none_left() {
  local pid state left=""
  sleep 0.5
  for pid in $SEEN_PIDS; do
    # An ended process that its new parent has not reaped yet is gone all the same.
    state=$(ps -o stat= -p "$pid" 2>/dev/null || true)
    case "$state" in "" | Z*) ;; *) left="$left $pid:$(ps -o comm= -p "$pid" 2>/dev/null)" ;; esac
  done
  [ -z "$left" ] || fail "$1: processes of the show outlived it:$left"
  SEEN_PIDS=""
}

# start_show ENV...: the show in the background (env assignments first, APP_PID its own pid),
# its output in $WORK/out and $WORK/err.
start_show() {
  env "$@" "$BUILD/invite" >"$WORK/out" 2>"$WORK/err" &
  APP_PID=$!
}

# ends_with CODE WHAT: the show ends within 15 s with exit code CODE, leaving nothing behind.
ends_with() {
  note_children
  wait_app 15
  [ "$RC" != timeout ] || fail "$2: the show did not end"
  [ "$RC" = "$1" ] || fail "$2: exit code $RC, expected $1"
  none_left "$2"
}
