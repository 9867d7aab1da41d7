# The music as the sound server received it is the module as the player renders it offline:
# recorded from the null sink's monitor while the show plays, and found, sample for sample,
# in the render of the embedded module by xmrender (the recorder starts earlier than the
# show, so the offset is free; the server's first moments may drop a little).
. "$(dirname "$0")/lib.sh"
[ -f "$SOURCE/resources/module.xm" ] || skip "the show embeds no module"
[ -x "$HOST_TOOLS/pcm_match" ] || skip "the audio matcher was not built"
start_pulse
start_xvfb
init_prefix
sleep 1

timeout -s KILL 100 parec -d cap.monitor --format=s16le --rate=44100 --channels=2 --raw \
  >"$WORK/recorded.raw" 2>"$WORK/parec.err" &
PAREC_PID=$!
# The show draws as fast as it can, and llvmpipe draws on every core it finds: that starves
# the mixing thread and Wine's audio path, whose blocks then come late or twice. One drawing
# thread leaves the cores to the sound, which is what this test looks at.
LP_NUM_THREADS=1 start_show
answer "FullScreen?" n
answer "Music?" Return
id=$(find_window "$TITLE" 60) || fail "the show's window did not appear"
sleep 12
press "$id" space
wait_app 20
[ "$RC" = 0 ] || fail "exit code $RC, expected 0"
sleep 0.5
kill "$PAREC_PID" 2>/dev/null || true
wait "$PAREC_PID" 2>/dev/null || true

timeout -s KILL 60 wine "$BUILD/xmrender.exe" "$SOURCE/resources/module.xm" "$WORK/render.wav" \
  --seconds 30 >"$WORK/render.out" 2>&1 || fail "xmrender failed: $(cat "$WORK/render.out")"
"$HOST_TOOLS/pcm_match" "$WORK/recorded.raw" "$WORK/render.wav" 8 90 ||
  fail "the recorded music does not match the render"
echo "ok: the music played through wave-out is the module's render"
