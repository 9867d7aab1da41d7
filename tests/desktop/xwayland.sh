# The show as an X client of Weston's Xwayland, as on a GNOME or KDE Wayland session (DISPLAY
# and WAYLAND_DISPLAY both set: SDL takes X11). Its own question boxes answer Return with Yes
# and Escape with No; the window has Weston's frame with its title bar and is ended by a key
# or its close button; full screen covers the output at the output's own size (Xwayland's
# pretended 640x480 mode is not used); SIGTERM at a question ends the program at once.
. "$(dirname "$0")/lib.sh"
start_weston
X_CLIENT=(DISPLAY="$XWAYLAND")

ask() {
  view "$1" 30 >/dev/null || fail "the question \"$1\" did not come"
  sleep 0.5
  key $2
}
current_mode() { DISPLAY=$XWAYLAND timeout 5 xrandr | awk '/^Screen 0/ { sub(",", "", $10); print $8 "x" $10 }'; }

# Full screen, no music.
record_protocol
start_show "${X_CLIENT[@]}"
ask "FullScreen?" Return
ask "Music?" Escape
view "$TITLE" 30 >/dev/null || fail "full screen: the show's window did not appear"
sleep 4
place=$(view "$TITLE" 5)
[ "$place" = "0 0 1280 800" ] || fail "full screen: the window covers $place, expected 0 0 1280 800"
[ "$(current_mode)" = 1280x800 ] || fail "full screen: Xwayland's mode is $(current_mode)"
shot full
picture fills "$WORK/full.png" || fail "full screen: the picture does not fill the output"
no_zombie "full screen"
key space
ends_with 0 "a key in full screen"
stop_protocol
picture shape "$WORK/proto.log" 1280 800 || fail "full screen: the picture is not drawn at the output's size"
[ ! -s "$WORK/audio.raw" ] || fail "Escape at \"Music?\": music was played"
echo "ok: Return answers Yes, Escape No; full screen at the output's own size, ended by a key"

# A window with Weston's frame: 32 pixels of shadow around it, a title bar above the 640x480
# picture, the close button at its right end.
start_show "${X_CLIENT[@]}"
ask "FullScreen?" Escape
ask "Music?" Return
view "$TITLE" 30 >/dev/null || fail "windowed: the show's window did not appear"
sleep 2
read -r x1 y1 x2 y2 <<<"$(view "$TITLE" 5)"
bar=$(((y2 - y1) - (x2 - x1) + 160))
[ "$bar" -ge 16 ] || fail "windowed: the frame ($x1 $y1 $x2 $y2) has no title bar"
no_zombie "windowed"
click $((x2 - 32 - 20)) $((y1 + 32 + 14))
ends_with 0 "the close button"
[ -s "$WORK/audio.raw" ] || fail "Return at \"Music?\": no music was played"
echo "ok: a framed window with its title bar, ended by its close button"

# SIGTERM at a question.
start_show "${X_CLIENT[@]}"
view "FullScreen?" 30 >/dev/null || fail "SIGTERM: the first question did not come"
sleep 0.5
note_children
kill -TERM "$APP_PID"
wait_app 5
[ "$RC" = 143 ] || fail "SIGTERM at \"FullScreen?\": exit code $RC, expected 143 at once"
none_left "SIGTERM at \"FullScreen?\""
view_gone "FullScreen?" || fail "SIGTERM at \"FullScreen?\": the box is still up"
echo "ok: SIGTERM at a question ends the program at once, box and all"
