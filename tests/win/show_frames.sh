# The whole show on a simulated clock under Wine, frames read from the back buffer before the
# swap: each row of the timeline draws something, the picture changes from row to row, no
# pass leaves a GL error or an unbalanced matrix stack, and the last second fades out.
. "$(dirname "$0")/lib.sh"
[ -x "$HOST_TOOLS/picture_stats" ] || skip "the picture figures were not built"
start_xvfb
init_prefix
times=6,20,30,45,60,90,115,135,141.5,143,143.99
RC=0
timeout -s KILL 300 wine "$BUILD/tests/win/show_frames.exe" "$WORK" \
  30 "$times" >"$WORK/out" 2>"$WORK/err" || RC=$?
tr -d '\r' <"$WORK/out" | grep -o 'frame at.*\|[0-9]* passes.*' || true
[ "$RC" = 0 ] || fail "the show did not run cleanly to its end (exit code $RC)"
stat_of() { "$HOST_TOOLS/picture_stats" "$WORK/frame_$(printf '%06d' "$1").ppm"; }
# The sum of the three channel means, 0 for a black picture.
brightness() { echo "$1" | sed -n 's/.*mean=\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | awk '{ print $1 + $2 + $3 }'; }
changed() { "$HOST_TOOLS/picture_stats" --diff "$1" "$2" | sed -n 's/changed=//p'; }
previous=""
for t in 6000 20000 30000 45000 60000 90000 115000 135000 141500; do
  s=$(stat_of "$t") || fail "no frame at $t ms"
  echo "$t ms: $s"
  # The knot trio is a dark scene: about 9 here, where a black frame is 0.
  awk -v v="$(brightness "$s")" 'BEGIN { exit !(v > 5) }' || fail "the frame at $t ms is black"
  if [ -n "$previous" ]; then
    c=$(changed "$WORK/frame_$(printf '%06d' "$previous").ppm" "$WORK/frame_$(printf '%06d' "$t").ppm")
    awk -v v="$c" 'BEGIN { exit !(v > 0.3) }' ||
      fail "the frames at $previous and $t ms are much the same picture (changed $c)"
  fi
  previous=$t
done
# 30 passes of the last second darken by 1 % each: about 0.74 of the light is left.
a=$(brightness "$(stat_of 143000)")
b=$(brightness "$(stat_of 143990)")
echo "fade: brightness $a at 143 s, $b at 143.99 s"
awk -v a="$a" -v b="$b" 'BEGIN { exit !(b < a * 0.9 && b > a * 0.5) }' ||
  fail "the last second does not fade the picture as it should"
echo "ok: every row draws, the picture moves on, and the show fades out"
