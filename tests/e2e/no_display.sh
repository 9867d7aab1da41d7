# Without a display the show does not run unseen: it says that no display could be opened and
# why, and exits with code 1, whether DISPLAY is unset, names a server that is not there, or
# SDL is told to draw off screen.
. "$(dirname "$0")/lib.sh"
unset WAYLAND_DISPLAY
check() { # WHAT EXPECTED-REASON ENV...
  local what=$1 reason=$2
  shift 2
  env "$@" timeout -s KILL 30 "$BUILD/invite" </dev/null >"$WORK/out" 2>"$WORK/err" && RC=0 || RC=$?
  [ "$RC" = 1 ] || fail "$what: exit code $RC, expected 1 ($(cat "$WORK/err"))"
  grep -q "^invite: Failed To Register The Window Class. (no display could be opened: $reason" \
    "$WORK/err" || fail "$what: unexpected message: $(cat "$WORK/err")"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "$what: more than one line: $(cat "$WORK/err")"
  [ ! -s "$WORK/out" ] || fail "$what: the show started building"
}
check "DISPLAY unset" "DISPLAY is not set" -u DISPLAY
# A display number that no server has: one above every socket there is.
n=1000
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
check "no server" "the X display :$n cannot be reached" DISPLAY=":$n"
check "offscreen driver" "SDL_VIDEODRIVER=offscreen shows nothing" -u DISPLAY SDL_VIDEODRIVER=offscreen
echo "ok: no display, exit code 1 and the reason"
