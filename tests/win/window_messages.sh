# Messages that the system sends to the window, past its queue, reach the show's window
# procedure: the screen saver and monitor power-off are refused and the show goes on; a
# WM_SIZE makes the context current and sets the viewport to the size it reports (the picture
# then fills only that corner of the window); a close command from the system menu ends the
# show by way of WM_CLOSE and WM_QUIT, with exit code 0.
. "$(dirname "$0")/lib.sh"
[ -x "$HOST_TOOLS/x11_shot" ] || skip "the X window grabber was not built (libx11-dev)"
start_xvfb
init_prefix
send() {
  timeout -s KILL 30 wine "$BUILD/tests/win/send_message.exe" "$TITLE" "$@" 2>/dev/null | tr -d '\r'
}

start_show
answer "FullScreen?" n
answer "Music?" n
id=$(find_window "$TITLE" 60) || fail "the show's window did not appear"
sleep 1
for command in 0xF140 0xF170; do # SC_SCREENSAVE, SC_MONITORPOWER
  r=$(send 0x0112 "$command" 2)
  [ "$r" = "result 0" ] || fail "WM_SYSCOMMAND $command gave \"$r\""
done
sleep 1
kill -0 "$APP_PID" 2>/dev/null || fail "the show ended after a screen-saver request"
echo "ok: screen saver and monitor power-off refused, the show goes on"

r=$(send 0x0005 0 $((240 << 16 | 320))) # WM_SIZE, 320 x 240
[ "$r" = "result 0" ] || fail "WM_SIZE gave \"$r\""
sleep 2
shot "$id" "$WORK/a.ppm" || fail "the window could not be read"
sleep 1
shot "$id" "$WORK/b.ppm" || fail "the window could not be read"
# The client area's lower left 320 x 240 pixels move on; its upper right is no longer drawn.
corner=$("$HOST_TOOLS/picture_stats" --diff "$WORK/a.ppm" "$WORK/b.ppm" 20 260 280 200)
rest=$("$HOST_TOOLS/picture_stats" --diff "$WORK/a.ppm" "$WORK/b.ppm" 360 40 260 160)
echo "after WM_SIZE 320x240: lower left $corner, upper right $rest"
awk -v s="$corner" 'BEGIN { split(s, a, "="); exit !(a[2] > 0.1) }' ||
  fail "the viewport's corner does not move"
awk -v s="$rest" 'BEGIN { split(s, a, "="); exit !(a[2] < 0.01) }' ||
  fail "the show still draws outside a 320x240 viewport"
echo "ok: WM_SIZE sets the viewport to the reported size"

r=$(send 0x0112 0xF060 0) # SC_CLOSE
[ "$r" = "result 0" ] || fail "WM_SYSCOMMAND SC_CLOSE gave \"$r\""
wait_app 20
[ "$RC" = 0 ] || fail "exit code $RC after the close command, expected 0"
echo "ok: the close command ends the show"
