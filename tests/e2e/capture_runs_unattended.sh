# invite-capture runs unattended: a key in its window does not stop it, a signal ends it as an
# interruption (exit 128 + the signal) leaving no partial file, no message box ever waits for
# an answer, and standard output stays empty unless the vertex listing is asked for.
. "$(dirname "$0")/lib.sh"
start_xvfb

# A key in the window changes nothing; SIGTERM then ends the capture as an interruption.
start_app "$BUILD/invite-capture" --out "$WORK/frames" --all --fps 60
id=$(find_window "$TITLE" 30) || fail "the capture's window did not appear"
press "$id" space
press "$id" Escape
sleep 1
kill -0 "$APP_PID" 2>/dev/null || fail "a key stopped the capture: $(cat "$WORK/err")"
kill -TERM "$APP_PID"
wait_app 20
[ "$RC" = 143 ] || fail "exit code $RC after SIGTERM, expected 143"
grep -qF "invite-capture: interrupted by SIGTERM" "$WORK/err" || fail "no interruption: $(cat "$WORK/err")"
! grep -qi "key" "$WORK/err" || fail "the interruption was reported as a key: $(cat "$WORK/err")"
[ -z "$(find "$WORK/frames" -name '*.partial*')" ] || fail "a partial frame was left behind"
[ -s "$WORK/frames/frame_00000.png" ] || fail "no frame was written before the signal"
[ ! -s "$WORK/out" ] || fail "standard output is not empty without --listing"

# --listing gives the show's own listing: 1,152 triples on 384 lines.
"$BUILD/invite-capture" --out "$WORK/one" --at 0 --listing >"$WORK/listing" 2>"$WORK/err" ||
  fail "--listing: $(cat "$WORK/err")"
[ "$(wc -w <"$WORK/listing")" = $((1152 * 3)) ] || fail "--listing printed $(wc -w <"$WORK/listing") numbers"
[ "$(tr -cd '\n' <"$WORK/listing" | wc -c)" = 384 ] || fail "--listing printed other lines"

# Where no window can be made (a video driver that is not there), the reason goes to standard
# error at once; no box waits for an answer.
rc=0
SDL_VIDEODRIVER=wayland timeout -s KILL 30 "$BUILD/invite-capture" --out "$WORK/none" --at 1 \
  >"$WORK/out" 2>"$WORK/err" </dev/null || rc=$?
[ $rc = 1 ] || fail "with no usable video driver: exit code $rc, expected 1 ($(cat "$WORK/err"))"
grep -qF "invite-capture: the window could not be opened" "$WORK/err" || fail "no message: $(cat "$WORK/err")"
echo "ok: keys ignored, SIGTERM an interruption, listing on request, no box"
