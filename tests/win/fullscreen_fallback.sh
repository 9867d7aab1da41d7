# A bare X server cannot switch to 640x480 (Wine's ChangeDisplaySettingsA fails there), so the
# full-screen answer brings the fallback question. Yes: the show runs in a normal window at
# (0, 0). No: "Program Will Now Close." and the program ends without a show window.
. "$(dirname "$0")/lib.sh"
start_xvfb
init_prefix

start_show
answer "FullScreen?" Return
answer "Music?" n
answer "Kalu GL" Return
id=$(find_window "$TITLE" 60) || fail "the show's window did not appear after Yes"
place=$(timeout 5 xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
  /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }')
[ "$place" = 640x480+0+0 ] || fail "the window is at $place, expected 640x480+0+0"
sleep 1
press "$id" space
wait_app 20
[ "$RC" = 0 ] || fail "exit code $RC after Yes, expected 0"
echo "ok: Yes to the fallback question runs the show in a window"

start_show
answer "FullScreen?" Return
answer "Music?" n
answer "Kalu GL" n
answer "ERROR" Return
wait_app 20
[ "$RC" = 0 ] || fail "exit code $RC after No, expected 0"
grep -q . "$WORK/out" && fail "the show built its meshes although the program was to close"
window_gone "$TITLE" || fail "a show window appeared after No"
echo "ok: No to the fallback question closes the program"
