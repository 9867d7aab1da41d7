# With a sound server (a PulseAudio null sink), the audio device opens, loops over the ring,
# and its byte position grows across the loops at the stream's rate without ever going
# backwards, while the heard position it tells follows at the same pace, never ahead of what
# was handed over: the shared-mode stream that the show opens first, and wave-out, the way it
# takes where that stream does not open.
. "$(dirname "$0")/lib.sh"
start_pulse
start_xvfb
init_prefix
# A server that has just started is slow for a moment; give it that moment.
sleep 1
for way in shared-stream wave-out; do
  RC=0
  timeout -s KILL 60 wine "$BUILD/tests/win/audio_position.exe" 4 "$way" >"$WORK/out" \
    2>"$WORK/err" || RC=$?
  tr -d '\r' <"$WORK/out"
  [ "$RC" = 0 ] || fail "the $way device's positions did not grow as they should (exit code $RC)"
  echo "ok: the $way device's positions grow across loops of the ring"
done
