# Without a usable audio device the show runs silently and ends normally, with one line of its
# own on standard error and nothing from the sound libraries.
. "$(dirname "$0")/lib.sh"
start_xvfb
export SDL_AUDIODRIVER=no-such-driver
start_app timeout -s KILL 120 "$BUILD/invite"
answer "FullScreen?" Escape
answer "Music?" Return
id=$(find_window "$TITLE" 20) || fail "the show's window did not appear"
sleep 2
press "$id" space
wait_app 10
[ "$RC" = 0 ] || fail "exit code $RC, expected 0"
[ "$(cat "$WORK/err")" = "invite: no audio device: the show runs without music" ] ||
  fail "standard error: $(cat "$WORK/err")"
echo "ok: silent show without an audio device"
