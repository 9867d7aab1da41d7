# With a sound server (a PulseAudio null sink), the wave-out device opens, plays the one
# looping header over the ring, and its byte position grows across the loops at the stream's
# rate without ever going backwards.
. "$(dirname "$0")/lib.sh"
start_pulse
start_xvfb
init_prefix
# A server that has just started is slow for a moment; give it that moment.
sleep 1
RC=0
timeout -s KILL 60 wine "$BUILD/tests/win/audio_position.exe" 4 >"$WORK/out" 2>"$WORK/err" || RC=$?
tr -d '\r' <"$WORK/out"
[ "$RC" = 0 ] || fail "the wave-out position did not grow as it should (exit code $RC)"
echo "ok: the wave-out position grows across loops of the ring"
