# Both questions answered from the keyboard, the window appears, a key ends the show at once.
. "$(dirname "$0")/lib.sh"
start_xvfb
start_app timeout -s KILL 120 "$BUILD/invite"
answer "FullScreen?" Escape
answer "Music?" Escape
end_show 1 "a key"
echo "ok: ended by a key"
