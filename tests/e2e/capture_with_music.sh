# invite-capture --wav writes the music of the captured span, sample 0 at the timeline's zero:
# the same samples as the module renderer gives for that span, which ends with the last frame
# asked for.
. "$(dirname "$0")/lib.sh"
start_xvfb
timeout -s KILL 300 "$BUILD/invite-capture" --out "$WORK" --at 1 --fps 10 --wav "$WORK/music.wav" \
  >/dev/null || fail "invite-capture failed"
[ -f "$WORK/frame_001000.png" ] || fail "no frame was written"
# At 10 frames a second the frame at 1.0 s lasts until 1.1 s.
"$BUILD/xmrender" "$SOURCE/resources/module.xm" "$WORK/render.wav" --seconds 1.1 >/dev/null ||
  fail "xmrender failed"
cmp "$WORK/music.wav" "$WORK/render.wav" || fail "the captured music differs from the render"
echo "ok: $(stat -c %s "$WORK/music.wav") bytes of music, as rendered"
