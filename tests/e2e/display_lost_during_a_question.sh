# The X server goes away while a question box is up: the show cannot run, and the one line on
# standard error says that the display was lost (not that nobody could be asked, as if the show
# would go on), and the program ends with code 1. A table of the boxes, each reached by
# answering the ones before it.
. "$(dirname "$0")/lib.sh"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw" SDL_AUDIO_SAMPLES=884

lose_display_at() { # BOX QUESTION ANSWERED-BOXES...: kills the server while BOX is up
  local box=$1 question=$2 before
  shift 2
  start_xvfb_apart
  start_app timeout -s KILL 60 "$BUILD/invite"
  for before in "$@"; do
    answer "$before" Return
  done
  find_window "$box" 40 >/dev/null || fail "$box: the box did not appear ($(cat "$WORK/err"))"
  sleep 0.3
  { kill -9 "$XVFB_PID" && wait "$XVFB_PID"; } 2>/dev/null || true
  XVFB_PID=""
  wait_app 40
  [ "$RC" = 1 ] || fail "$box: exit code $RC, expected 1 ($(cat "$WORK/err"))"
  grep -qxF "invite: the display was lost while \"$question\" was asked (the X display $DISPLAY cannot be reached): the show cannot run" \
    "$WORK/err" || fail "$box: unexpected message: $(cat "$WORK/err")"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "$box: more than one line: $(cat "$WORK/err")"
  echo "ok: $box"
}

lose_display_at "FullScreen?" "Fullscreen?"
lose_display_at "Music?" "Music?" "FullScreen?"
