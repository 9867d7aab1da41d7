# A window manager's close request ends the show through the quit request, with exit code 0
# and no "SHUTDOWN ERROR" box.
. "$(dirname "$0")/lib.sh"
start_xvfb
start_app timeout -s KILL 120 "$BUILD/invite"
answer "FullScreen?" Escape
answer "Music?" Escape
id=$(find_window "$TITLE" 20) || fail "the show's window did not appear"
sleep 1
"$BUILD/tests/e2e/send_close_request" "$id"
wait_app 10
if [ "$RC" = timeout ]; then
  window_gone "SHUTDOWN ERROR" || fail "a SHUTDOWN ERROR box appeared"
  fail "the show did not end after the close request"
fi
[ "$RC" = 0 ] || fail "exit code $RC, expected 0"
echo "ok: ended by a close request"
