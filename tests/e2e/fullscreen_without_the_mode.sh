# On a display without a 640x480 mode, the full-screen answer leads to the fallback question:
# Yes gives the window; No gives "Program Will Now Close." and exit code 0, with no window.
. "$(dirname "$0")/lib.sh"
start_xvfb

start_app timeout -s KILL 120 "$BUILD/invite"
answer "FullScreen?" Return
answer "Music?" Escape
answer "Kalu GL" Return
id=$(find_window "$TITLE" 20) || fail "Yes to the fallback question gave no window"
geometry=$(timeout 5 xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$geometry" = 640x480 ] || fail "the window is $geometry, expected 640x480"
sleep 1
press "$id" space
wait_app 10
[ "$RC" = 0 ] || fail "exit code $RC after the key, expected 0"

start_app timeout -s KILL 60 "$BUILD/invite"
answer "FullScreen?" Return
answer "Music?" Escape
answer "Kalu GL" Escape
answer "ERROR" Return
wait_app 10
[ "$RC" = 0 ] || fail "exit code $RC after \"Program Will Now Close.\", expected 0"
window_gone "$TITLE" || fail "the show's window appeared although the fallback was declined"
echo "ok: fallback question, both answers"
