# Without a usable audio device the show runs silently and ends normally, with one line of its
# own on standard error and nothing from the sound libraries.
. "$(dirname "$0")/lib.sh"
start_xvfb
export SDL_AUDIODRIVER=no-such-driver
start_app timeout -s KILL 120 "$BUILD/invite"
answer "FullScreen?" Escape
answer "Music?" Return
end_show 2 "no audio device"
[ "$(cat "$WORK/err")" = "invite: no audio device: the show runs without music" ] ||
  fail "standard error: $(cat "$WORK/err")"
echo "ok: silent show without an audio device"
