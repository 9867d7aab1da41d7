# The show as a user meets it under Wine: both questions answered from the keyboard (No to
# full screen, No to music), the 640x480 window, frames that show the moving scenes, the
# vertex listing on standard output, and a key ends it with exit code 0; then again, ended by
# Shift alone.
. "$(dirname "$0")/lib.sh"
[ -x "$HOST_TOOLS/x11_shot" ] || skip "the X window grabber was not built (libx11-dev)"
start_xvfb
init_prefix

start_show
answer "FullScreen?" n
answer "Music?" n
id=$(find_window "$TITLE" 60) || fail "the show's window did not appear"
place=$(timeout 5 xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
  /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }')
[ "$place" = 640x480+0+0 ] || fail "the window is at $place, expected 640x480+0+0"

sleep 3
shot "$id" "$WORK/a.ppm" || fail "the window could not be read"
sleep 1
shot "$id" "$WORK/b.ppm" || fail "the window could not be read"
# The client area, below the caption that Wine draws.
lit=$("$HOST_TOOLS/picture_stats" "$WORK/a.ppm" 20 60 600 400)
changed=$("$HOST_TOOLS/picture_stats" --diff "$WORK/a.ppm" "$WORK/b.ppm")
echo "first frame: $lit; a second later: $changed"
awk -v s="$lit" 'BEGIN { split(s, a, /[= ]/); exit !(a[2] > 0.05) }' ||
  fail "the window shows almost nothing: $lit"
awk -v s="$changed" 'BEGIN { split(s, a, "="); exit !(a[2] > 0.02) }' ||
  fail "the picture does not move: $changed"

press "$id" space
wait_app 20
[ "$RC" = 0 ] || fail "exit code $RC, expected 0"
window_gone "$TITLE" || fail "the window is still there"
# The same listing as on Linux, byte for byte, but for the line ends of Windows text output.
digest=$(tr -d '\r' <"$WORK/out" | sha256sum | cut -d ' ' -f 1)
[ "$digest" = d9c9e6ad4199b7062c6c17f7d7777d8f803b4381d5335d68f6618bf16ebbf618 ] ||
  fail "the vertex listing differs from the show's (sha256 $digest)"
echo "ok: questions, window, moving frames, listing and a key that ends the show"

start_show
answer "FullScreen?" n
answer "Music?" n
id=$(find_window "$TITLE" 60) || fail "the show's window did not appear the second time"
sleep 1
press "$id" Shift_L
wait_app 20
[ "$RC" = 0 ] || fail "exit code $RC after Shift, expected 0"
echo "ok: Shift alone ends the show"
