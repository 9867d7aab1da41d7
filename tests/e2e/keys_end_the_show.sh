# Both questions answered from the keyboard, the window appears, a key ends the show at once.
. "$(dirname "$0")/lib.sh"
start_xvfb
start_app timeout -s KILL 120 "$BUILD/invite"
answer "FullScreen?" Escape
answer "Music?" Escape
id=$(find_window "$TITLE" 20) || fail "the show's window did not appear"
sleep 1
press "$id" space
wait_app 10
[ "$RC" = 0 ] || fail "exit code $RC after the key, expected 0"
echo "ok: window $id, ended by a key"
