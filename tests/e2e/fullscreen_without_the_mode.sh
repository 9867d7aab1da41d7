# On a display without a 640x480 mode, the full-screen answer covers the whole screen at its
# own size instead (no question, no mode change): a borderless window at (0, 0) that the show
# draws at the screen's size, the display mode as it was; a key ends it with exit code 0.
. "$(dirname "$0")/lib.sh"
start_xvfb
current() { timeout 5 xrandr | awk '/^Screen 0/ { sub(",", "", $10); print $8 "x" $10 }'; }

start_app timeout -s KILL 120 "$BUILD/invite"
answer "FullScreen?" Return
answer "Music?" Escape
id=$(find_window "$TITLE" 20) || fail "the show's window did not appear"
sleep 3
place=$(timeout 5 xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
  /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }')
[ "$place" = 1024x768+0+0 ] || fail "the window is at $place, expected 1024x768+0+0"
window_gone "Kalu GL" || fail "a fallback question appeared"
[ "$(current)" = 1024x768 ] || fail "the display mode changed to $(current)"
timeout 20 import -window root "$WORK/screen.png" || fail "no screenshot"
/usr/bin/python3 "$SOURCE/tests/desktop/check_picture.py" fills "$WORK/screen.png" ||
  fail "the show does not draw over the whole screen"
press "$id" space
wait_app 10
[ "$RC" = 0 ] || fail "exit code $RC after the key, expected 0"
echo "ok: full screen at the screen's own size where the display has no 640x480 mode"
