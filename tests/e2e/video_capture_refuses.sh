# invite-capture --video: what it refuses before the run (exit 2, a message naming the
# argument, no file), what a failure while encoding or a signal leaves (nothing but the old
# file), and the progress line, which only a terminal gets.
. "$(dirname "$0")/lib.sh"
start_xvfb
MOUNTED=""
trap '[ -n "$MOUNTED" ] && umount "$MOUNTED" 2>/dev/null; cleanup' EXIT
cd "$WORK"
CAPTURE="$BUILD/invite-capture"
echo old >old.mp4

# ARGUMENTS | PIECE: exit code 2, PIECE in the message, nothing written.
while IFS='|' read -r arguments piece; do
  [ -n "$arguments" ] || continue
  rc=0
  eval "\"\$CAPTURE\" $arguments" >out 2>err || rc=$?
  [ $rc = 2 ] || fail "$arguments: exit code $rc, expected 2 ($(cat err))"
  grep -qF -- "$piece" err || fail "$arguments: \"$(head -n 1 err)\" does not say \"$piece\""
  left=$(ls | grep -v -x -e out -e err -e display -e old.mp4 || true)
  [ -z "$left" ] || fail "$arguments: left $left behind"
  [ "$(cat old.mp4)" = old ] || fail "$arguments: old.mp4 was changed"
done <<'TABLE'
--video show.avi|--video show.avi: the name gives no container to write; end it in .mp4, .mkv or .webm
--video show|--video show: the name gives no container
--video show.mp4 --size 641x481|--size 641x481: give WIDTHxHEIGHT in 4:3, both even
--video show.mp4 --size 0x0|--size 0x0: give WIDTHxHEIGHT
--video show.mp4 --size 1920x1080|--size 1920x1080: give WIDTHxHEIGHT in 4:3
--video show.mp4 --size=65536x49152|--size 65536x49152: this OpenGL draws at most
--video show.mp4 --from 20 --to 10|--from 20 is not before --to 10
--video show.mp4 --from=10 --to 10|--from 10 is not before --to 10
--video show.mp4 --to 145|--to 145: give a time in seconds from 0 to 144
--video show.mp4 --crf 52|--crf 52: libx264 takes 0 to 51
--video show.webm --crf 64|--crf 64: give a whole number from 0 to 51 for H.264, 0 to 63 for VP9
--video nowhere/show.mp4|cannot write nowhere/show.mp4: No such file or directory
--from 10|--from needs --video
--video show.mp4 --from 143.99|--from 143.99 --to 144: no frame starts in that span at 60 frames a second
--video show.mp4 --from 143.99 --to 144|--from 143.99 --to 144: no frame starts in that span at 60 frames
--video show.mp4 --from 10.001 --to 10.01|--from 10.001 --to 10.01: no frame starts in that span
--video show.mp4 --fps 1 --from 10.5 --to 10.9|--from 10.5 --to 10.9: no frame starts in that span at 1 frame a second
TABLE
echo "ok: bad inputs refused"

# A failure while encoding (the disk fills up) removes the half-written file and keeps the old.
mkdir small
if mount -t tmpfs -o size=256k tmpfs small 2>/dev/null; then
  MOUNTED="$WORK/small"
  echo old >small/show.mp4
  rc=0
  "$CAPTURE" --video small/show.mp4 --from 10 --to 14 >out 2>err || rc=$?
  [ $rc = 1 ] || fail "full disk: exit code $rc, expected 1 ($(cat err))"
  grep -qF "cannot write small/show.mp4: No space left on device" err || fail "full disk: $(cat err)"
  [ "$(cat small/show.mp4)" = old ] || fail "full disk: the old file was clobbered"
  [ "$(ls small)" = show.mp4 ] || fail "full disk: left $(ls small) behind"
  umount small
  MOUNTED=""
  echo "ok: full disk"
else
  echo "skipped: full disk (a small tmpfs cannot be mounted here)"
fi

# SIGINT half way: exit 130, the old file as it was, no partial file.
"$CAPTURE" --video old.mp4 >out 2>err &
pid=$!
sleep 3
kill -INT $pid
rc=0
wait $pid || rc=$?
[ $rc = 130 ] || fail "SIGINT: exit code $rc, expected 130 ($(cat err))"
grep -qF "invite-capture: interrupted by SIGINT" err || fail "SIGINT: $(cat err)"
[ "$(cat old.mp4)" = old ] || fail "SIGINT: old.mp4 was clobbered"
[ -z "$(ls | grep partial || true)" ] || fail "SIGINT: left $(ls | grep partial) behind"
echo "ok: SIGINT"

# The progress line goes to a terminal only; the summary line comes either way.
"$CAPTURE" --video plain.mp4 --from 0 --to 2.5 >out 2>err || fail "plain run: $(cat err)"
! grep -q "frames a second, .* left" err || fail "a progress line went to a file: $(cat err)"
grep -q "^invite-capture: wrote plain.mp4: 2.500 s from 0.000 s, 150 frames at 640x480, 60 fps, [0-9.]* [kM]*B, in " err ||
  fail "no summary line: $(cat err)"
script -qec "'$CAPTURE' --video tty.mp4 --from 0 --to 2.5 --size 960x720" /dev/null >tty 2>&1 </dev/null ||
  fail "run on a terminal: $(cat tty)"
grep -q "frame [0-9]* of 150, show at [0-9.]* s, [0-9.]* frames a second, [0-9]*:[0-9][0-9] left" tty ||
  fail "no progress line on a terminal: $(cat -v tty | head -c 600)"
grep -q "wrote tty.mp4: 2.500 s" tty || fail "no summary on a terminal"
echo "ok: progress line and summary"
