# The show as a native Wayland client of Weston (SDL_VIDEODRIVER=wayland), its questions
# asked by zenity: Escape answers No and Return Yes; the window has its title bar and is ended
# by a key or by its close button; full screen fills the output at the output's own size,
# never a 640x480 picture stretched to it; SIGINT or SIGTERM at a question ends the program
# at once with 130 or 143, and no box outlives the program, not even when it is killed.
. "$(dirname "$0")/lib.sh"
start_weston
NATIVE=(SDL_VIDEODRIVER=wayland)

# ask TITLE KEY: waits for the question box TITLE and answers it with KEY.
ask() {
  view "$1" 30 >/dev/null || fail "the question \"$1\" did not come"
  sleep 0.5
  key $2
}

# A window: No to full screen, Yes to music.
start_show "${NATIVE[@]}"
ask "FullScreen?" Escape
ask "Music?" Return
place=$(view "$TITLE" 30) || fail "Escape, Return: the show's window did not appear"
read -r x1 y1 x2 y2 <<<"$place"
[ $((x2 - x1))x$((y2 - y1)) = 640x480 ] ||
  fail "Escape at \"FullScreen?\": the window is $((x2 - x1))x$((y2 - y1)), expected a 640x480 window"
bar=$(scene | awk -F'|' -v x1="$x1" -v y1="$y1" -v x2="$x2" '$1 == "wl_subsurface" {
  split($4, p, " "); if (p[1] == x1 && p[3] == x2 && p[4] == y1 && p[4] - p[2] >= 16) { print $4; exit } }')
[ -n "$bar" ] || fail "the window has no title bar"
read -r bx1 by1 bx2 by2 <<<"$bar"
sleep 3
no_zombie "the window"
key space
ends_with 0 "a key in the window"
[ -s "$WORK/audio.raw" ] || fail "Return at \"Music?\": no music was played"
echo "ok: Escape answers No, Return Yes; a 640x480 window with its title bar, ended by a key"

# Its close button, at the right end of the title bar.
start_show "${NATIVE[@]}"
ask "FullScreen?" Escape
ask "Music?" Escape
view "$TITLE" 30 >/dev/null || fail "the show's window did not appear"
sleep 2
read -r bx1 by1 bx2 by2 <<<"$(scene | awk -F'|' '$1 == "wl_subsurface" {
  split($4, p, " "); if (p[4] - p[2] >= 16 && p[4] - p[2] <= 48 && p[3] - p[1] == 640) { print $4; exit } }')"
[ -n "${by2:-}" ] || fail "no title bar to close the window with"
click $((bx2 - 12)) $(((by1 + by2) / 2))
ends_with 0 "the close button"
echo "ok: the close button ends the show"

# Full screen: the output's size, not stretched.
record_protocol
start_show "${NATIVE[@]}"
ask "FullScreen?" Return
ask "Music?" Escape
place=$(view "$TITLE" 30) || fail "full screen: the show's window did not appear"
sleep 4
place=$(view "$TITLE" 5)
[ "$place" = "0 0 1280 800" ] || fail "full screen: the window covers $place, expected 0 0 1280 800"
shot full
picture fills "$WORK/full.png" || fail "full screen: the picture does not fill the output"
no_zombie "full screen"
key space
ends_with 0 "a key in full screen"
stop_protocol
picture shape "$WORK/proto.log" 1280 800 "$TITLE" || fail "full screen: the picture is not drawn at the output's size"
echo "ok: full screen fills the 1280x800 output at its own size"

# Signals at a question: with DISPLAY set too, as in a desktop session.
for signal in TERM INT; do
  start_show "${NATIVE[@]}" DISPLAY="$XWAYLAND"
  view "FullScreen?" 30 >/dev/null || fail "SIG$signal: the first question did not come"
  sleep 0.5
  note_children
  kill -s "$signal" "$APP_PID"
  code=$([ "$signal" = TERM ] && echo 143 || echo 130)
  wait_app 5
  [ "$RC" = "$code" ] || fail "SIG$signal at \"FullScreen?\": exit code $RC, expected $code at once"
  none_left "SIG$signal at \"FullScreen?\""
  view_gone "FullScreen?" || fail "SIG$signal at \"FullScreen?\": the box is still up"
done
echo "ok: SIGTERM and SIGINT at a question end the program at once, box and all"

# SIGKILL at a question: the box goes with the program.
start_show "${NATIVE[@]}"
ask "FullScreen?" Escape
view "Music?" 30 >/dev/null || fail "SIGKILL: the second question did not come"
sleep 0.5
note_children
kill -9 "$APP_PID"
wait_app 5
none_left "SIGKILL at \"Music?\""
view_gone "Music?" || fail "SIGKILL at \"Music?\": the box is still up"
echo "ok: a killed program takes its box with it"
