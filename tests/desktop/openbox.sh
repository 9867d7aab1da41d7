# The show under an X11 window manager (openbox on a private Xvfb with a 640x480 mode added):
# full screen really switches the display to 640x480 and restores it at the end; in a window,
# openbox's frame has a title bar whose close button ends the show.
. "$(dirname "$0")/lib.sh"
start_xvfb 1024x768x24
timeout 5 xrandr --newmode 640x480 25.18 640 656 752 800 480 490 492 525 -hsync -vsync
timeout 5 xrandr --addmode screen 640x480
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
for i in $(seq 100); do
  timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
OUTER=$DISPLAY
current() { timeout 5 xrandr | awk '/^Screen 0/ { sub(",", "", $10); print $8 "x" $10 }'; }
# answer TITLE KEY: the box found by its title gets the key (openbox need not focus it).
answer() {
  local id
  id=$(find_window "$1" 30) || fail "no window \"$1\" appeared"
  sleep 0.3
  timeout 5 xdotool key --window "$id" "$2" 2>/dev/null || true
}
geometry() {
  timeout 5 xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }'
}

# Full screen: the real mode switch, and the display restored after a key.
start_show
answer "FullScreen?" Return
answer "Music?" Escape
id=$(find_window "$TITLE" 30) || fail "full screen: the show's window did not appear"
sleep 2
[ "$(current)" = 640x480 ] || fail "full screen: the display is at $(current), expected 640x480"
[ "$(geometry "$id")" = 640x480+0+0 ] || fail "full screen: the window is at $(geometry "$id")"
no_zombie "full screen"
timeout 5 xdotool key --window "$id" space 2>/dev/null || true
ends_with 0 "a key in full screen"
[ "$(current)" = 1024x768 ] || fail "full screen: the display was left at $(current)"
echo "ok: full screen switches to 640x480 and back"

# A window in openbox's frame, closed by the button at the right end of its title bar.
start_show
answer "FullScreen?" Escape
answer "Music?" Escape
id=$(find_window "$TITLE" 30) || fail "windowed: the show's window did not appear"
sleep 2
extents=$(timeout 5 xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')
IFS=, read -r left right top bottom <<<"$extents"
[ "${top:-0}" -ge 16 ] || fail "windowed: openbox gave the window no title bar ($extents)"
read -r w h x y <<<"$(geometry "$id" | tr 'x+' '  ')"
[ "${w}x${h}" = 640x480 ] || fail "windowed: the window is ${w}x${h}, expected 640x480"
close_x=$((x + w + right - top / 2 - 2))
close_y=$((y - top / 2))
timeout 5 xdotool mousemove "$close_x" "$close_y" 2>/dev/null || true
sleep 0.3
timeout 5 xdotool click 1 2>/dev/null || true
ends_with 0 "the close button"
echo "ok: openbox's close button ends the show"
