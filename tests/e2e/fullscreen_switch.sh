# Where the display offers 640x480, the full-screen answer switches the display to it, the
# window covers it at (0, 0), and the display mode is back when the show ends.
. "$(dirname "$0")/lib.sh"
start_xvfb
timeout 5 xrandr --newmode 640x480 25.18 640 656 752 800 480 490 492 525 -hsync -vsync
timeout 5 xrandr --addmode screen 640x480
current() { timeout 5 xrandr | awk '/^Screen 0/ { sub(",", "", $10); print $8 "x" $10 }'; }
[ "$(current)" = 1024x768 ] || fail "the display does not start at 1024x768"

start_app timeout -s KILL 120 "$BUILD/invite"
answer "FullScreen?" Return
answer "Music?" Escape
id=$(find_window "$TITLE" 20) || fail "the show's window did not appear"
sleep 1
[ "$(current)" = 640x480 ] || fail "the display is at $(current) during the show, expected 640x480"
place=$(timeout 5 xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
  /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }')
[ "$place" = 640x480+0+0 ] || fail "the window is at $place, expected 640x480+0+0"
window_gone "Kalu GL" || fail "the fallback question appeared although the mode exists"
press "$id" space
wait_app 10
[ "$RC" = 0 ] || fail "exit code $RC, expected 0"
[ "$(current)" = 1024x768 ] || fail "the display mode was not restored: $(current)"
echo "ok: switched to 640x480 and back"
