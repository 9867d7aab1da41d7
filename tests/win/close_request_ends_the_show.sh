# Alt+F4 ends the show through the close request: the window procedure gets WM_CLOSE, posts
# WM_QUIT, the pump ends the loop, and the teardown shows no "SHUTDOWN ERROR" box.
. "$(dirname "$0")/lib.sh"
start_xvfb
init_prefix

start_show
answer "FullScreen?" n
answer "Music?" n
id=$(find_window "$TITLE" 60) || fail "the show's window did not appear"
sleep 2
kill -0 "$APP_PID" 2>/dev/null || fail "the show ended before alt+F4"
press "$id" alt+F4
wait_app 20
if [ "$RC" = timeout ]; then
  window_gone "SHUTDOWN ERROR" || fail "a \"SHUTDOWN ERROR\" box appeared"
  fail "the show did not end after alt+F4"
fi
[ "$RC" = 0 ] || fail "exit code $RC, expected 0"
window_gone "$TITLE" || fail "the window is still there"
echo "ok: alt+F4 ends the show with exit code 0"
