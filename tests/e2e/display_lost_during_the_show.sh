# The X server goes away in the middle of the show, with music (the mixing thread running) and
# without, and in the middle of a capture: the one line on standard error is the program's
# own, saying that the display was lost, and the program ends with code 1 (never Xlib's line,
# never std::terminate and its 134). The capture leaves no temporary behind.
. "$(dirname "$0")/lib.sh"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw" SDL_AUDIO_SAMPLES=884

# WHAT|MUSIC ANSWER (none: the capture)|SECONDS BEFORE THE SERVER GOES
while IFS='|' read -r what music seconds; do
  [ -n "$what" ] || continue
  start_xvfb_apart
  rm -rf "$WORK/frames"
  if [ "$music" = none ]; then
    start_app timeout -s KILL 120 "$BUILD/invite-capture" --out "$WORK/frames" --all --fps 10
    line="invite-capture: the display was lost during the capture (the X display $DISPLAY cannot be reached)"
    for i in $(seq 400); do [ -s "$WORK/frames/frame_00005.png" ] && break; sleep 0.05; done
  else
    start_app timeout -s KILL 120 "$BUILD/invite"
    answer "FullScreen?" Escape
    answer "Music?" "$music"
    find_window "$TITLE" 40 >/dev/null || fail "$what: the show's window did not appear ($(cat "$WORK/err"))"
    line="invite: the display was lost during the show (the X display $DISPLAY cannot be reached): the show ends"
  fi
  sleep "$seconds"
  { kill -9 "$XVFB_PID" && wait "$XVFB_PID"; } 2>/dev/null || true
  XVFB_PID=""
  wait_app 40
  [ "$RC" = 1 ] || fail "$what: exit code $RC, expected 1 ($(cat "$WORK/err"))"
  grep -qxF "$line" "$WORK/err" || fail "$what: unexpected message: $(cat "$WORK/err")"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "$what: more than one line: $(cat "$WORK/err")"
  ! ls "$WORK"/frames/*.partial* >/dev/null 2>&1 || fail "$what: left $(ls "$WORK"/frames/*.partial*)"
  echo "ok: $what"
done <<'TABLE'
the show with music|Return|3
the show without music|Escape|2
a capture|none|1
TABLE
