# Without a sound server waveOutOpen fails, and the show, with music asked for, runs silently
# and ends normally.
. "$(dirname "$0")/lib.sh"
start_xvfb
init_prefix
RC=0
timeout -s KILL 60 wine "$BUILD/tests/win/audio_position.exe" 1 >"$WORK/probe" 2>&1 || RC=$?
[ "$RC" = 3 ] && grep -q "no device" "$WORK/probe" ||
  fail "the wave-out device opened without a sound server (exit code $RC): $(tr -d '\r' <"$WORK/probe")"
echo "ok: waveOutOpen fails without a sound server"

start_show
answer "FullScreen?" n
answer "Music?" Return
id=$(find_window "$TITLE" 60) || fail "the show's window did not appear"
sleep 3
kill -0 "$APP_PID" 2>/dev/null || fail "the show ended by itself"
press "$id" space
wait_app 20
[ "$RC" = 0 ] || fail "exit code $RC, expected 0"
echo "ok: the show runs silently without a sound server"
