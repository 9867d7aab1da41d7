# What the end-to-end and the Windows tests share: a private X server, windows found by their
# title, a program run in the background and waited for. Sourced by tests/e2e/lib.sh and
# tests/win/lib.sh, which define WORK, XVFB_PID, APP_PID and fail before they source it.

# start_xvfb [WxHxD [OPTION...]]: a server of our own; it picks a free display itself and
# reports it. Further options go to Xvfb (-fp built-ins: a server without core fonts).
start_xvfb() {
  local screen=${1:-1024x768x24} i n=""
  [ $# -gt 0 ] && shift
  # Emptied here, not by the server's redirection, which may come after the first look below:
  # a test's second server would otherwise be taken for its first.
  : >"$WORK/display"
  Xvfb ${XVFB_DISPLAY:-} -displayfd 3 -screen 0 "$screen" -noreset -nolisten tcp "$@" \
    3>"$WORK/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  for i in $(seq 200); do
    n=$(cat "$WORK/display" 2>/dev/null || true)
    [ -n "$n" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$n" ] || fail "no X server could be started"
  export DISPLAY=":$n"
}

# start_xvfb_apart [WxHxD [OPTION...]]: as start_xvfb, on a display number far above the ones
# the other tests' servers take (the lowest free), for a test that takes its server away under
# the program: SDL's fallback box (zenity) then starts and connects to whatever server has that
# number by then, and with tests running side by side that soon is another test's, where the
# box waits for ever and that test may answer it.
start_xvfb_apart() {
  local n i
  for i in $(seq 20); do
    n=$((2000 + RANDOM % 28000))
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
  done
  XVFB_DISPLAY=":$n" start_xvfb "$@"
}

# find_window TITLE [SECONDS]: prints the id of the first window whose name is TITLE.
find_window() {
  local title=$1 seconds=${2:-30} id i
  for i in $(seq $((seconds * 10))); do
    id=$(timeout 5 xwininfo -root -tree 2>/dev/null |
      awk -v t="\"$title\"" 'index($0, t) { print $1; exit }') || true
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

# window_gone TITLE: true when no window has that name.
window_gone() {
  ! timeout 5 xwininfo -root -tree 2>/dev/null | grep -qF "\"$1\""
}

# start_app PROGRAM...: runs it in the background, output into $WORK/out and $WORK/err.
start_app() {
  "$@" >"$WORK/out" 2>"$WORK/err" &
  APP_PID=$!
}

# wait_app SECONDS: waits for the program to end; sets RC to its exit code, or "timeout".
wait_app() {
  local seconds=$1 i
  RC=timeout
  for i in $(seq $((seconds * 20))); do
    if ! kill -0 "$APP_PID" 2>/dev/null; then
      RC=0
      wait "$APP_PID" || RC=$?
      APP_PID=""
      return 0
    fi
    sleep 0.05
  done
}
