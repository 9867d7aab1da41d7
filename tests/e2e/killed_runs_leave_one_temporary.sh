# Runs killed with SIGKILL, which no program can clean up after: each writer, killed again and
# again at different moments, leaves at most one temporary beside its target (the next run
# takes over what the killed one left), never touches the old file, and the first run that
# completes removes the temporary. A run that starts while another writes the same target
# leaves the other's temporary alone. One table: xmrender, the capture's WAV, the video.
. "$(dirname "$0")/lib.sh"
start_xvfb
MODULE="$SOURCE/resources/module.xm"

start_writer() { # KIND TARGET: starts a long run of KIND into TARGET in the background
  case $1 in
  xmrender) "$BUILD/xmrender" "$MODULE" "$2" --seconds 10800 >/dev/null 2>&1 & ;;
  wav) "$BUILD/invite-capture" --out "$WORK/frames" --at 144 --wav "$2" >/dev/null 2>&1 & ;;
  video) "$BUILD/invite-capture" --video "$2" --size 320x240 >/dev/null 2>&1 & ;;
  esac
  WRITER=$!
}
finish_writer() { # KIND TARGET: a short complete run
  case $1 in
  xmrender) "$BUILD/xmrender" "$MODULE" "$2" --seconds 2 >/dev/null 2>"$WORK/err" ;;
  wav) "$BUILD/invite-capture" --out "$WORK/frames" --at 1 --wav "$2" >/dev/null 2>"$WORK/err" ;;
  video) "$BUILD/invite-capture" --video "$2" --to 1 --size 320x240 >/dev/null 2>"$WORK/err" ;;
  esac
}
temporaries() { find "$1" -name '*.partial*' | sort | tr '\n' ' '; }
written() { find "$1" -name '*.partial*' -size +0 | sort | tr '\n' ' '; } # not just the check's

for kind in xmrender wav video; do
  ext=$([ $kind = video ] && echo mp4 || echo wav)
  d="$WORK/$kind"
  mkdir -p "$d"
  target="$d/out.$ext"
  echo old >"$WORK/old"
  cp "$WORK/old" "$target"
  for pause in 0.3 0.8 1.5 0.5 1.2; do
    start_writer $kind "$target"
    sleep $pause
    kill -9 $WRITER
    wait $WRITER 2>/dev/null || true
    cmp -s "$WORK/old" "$target" || fail "$kind: a killed run changed the old file"
    left=$(temporaries "$d")
    [ "$(echo "$left" | wc -w)" -le 1 ] || fail "$kind: killed runs left $left"
  done

  finish_writer $kind "$target" || fail "$kind: the run after the kills failed: $(cat "$WORK/err")"
  [ -z "$(temporaries "$d")" ] || fail "$kind: a completed run left $(temporaries "$d")"
  cmp -s "$WORK/old" "$target" && fail "$kind: the completed run did not replace the old file"

  # A writer still running keeps its temporary (the capture writes its WAV only at the end);
  # a second run beside it uses another name.
  start_writer $kind "$target"
  running=$WRITER
  if [ $kind = wav ]; then
    sleep 1
  else
    # Written into: the empty temporary of the check before the run comes and goes.
    for _ in $(seq 300); do
      [ -n "$(written "$d")" ] && break
      sleep 0.1
    done
    [ -n "$(written "$d")" ] || fail "$kind: the running writer wrote nothing"
  fi
  live=$(written "$d")
  finish_writer $kind "$target" || fail "$kind: a run beside a running one failed: $(cat "$WORK/err")"
  kill -0 $running 2>/dev/null || fail "$kind: the long run did not outlive the short one"
  [ "$(written "$d")" = "$live" ] ||
    fail "$kind: beside a running writer with \"$live\": $(temporaries "$d")"
  kill -9 $running
  wait $running 2>/dev/null || true
  finish_writer $kind "$target" || fail "$kind: the run after the last kill failed: $(cat "$WORK/err")"
  [ -z "$(temporaries "$d")" ] || fail "$kind: a completed run left $(temporaries "$d")"
  case $kind in
  video) [ "$(head -c 8 "$target" | tail -c 4)" = ftyp ] || fail "$kind: not an MP4 file" ;;
  *) [ "$(head -c 4 "$target")" = RIFF ] || fail "$kind: not a WAV file" ;;
  esac
  echo "ok: $kind"
done
