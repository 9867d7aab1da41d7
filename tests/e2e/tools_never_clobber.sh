# What invite-capture --wav and xmrender do with every kind of output target: a device is
# written into (and a full one reported), a FIFO is fed, a symbolic link leads to the file it
# names, a read-only file and a missing folder are refused with the system's reason, a full
# disk leaves the old file as it was, and SIGINT or SIGTERM ends the program with 128 + the
# signal and no partial file. One table, both programs; each row checks the exit code, the
# message, that nothing was clobbered and that nothing was left behind.
. "$(dirname "$0")/lib.sh"
start_xvfb
MODULE="$SOURCE/resources/module.xm"
MOUNTED=""
trap '[ -n "$MOUNTED" ] && umount "$MOUNTED" 2>/dev/null; cleanup' EXIT
chmod 755 "$WORK"

# The two writers, each writing somewhat more than 1 MiB (so that the small disk fills up).
# WAV sizes: 8 s at 44,100 Hz; the capture's span ends one frame (0.1 s) after 7 s.
XM_BYTES=$((44 + 8 * 44100 * 4))
CAP_BYTES=$((44 + 71 * 4410 * 4))
run_tool() { # TOOL TARGET [runner...]: runs it into $WORK/out, $WORK/err; sets RC
  local tool=$1 target=$2
  shift 2
  RC=0
  case $tool in
  xmrender) "$@" "$BUILD/xmrender" "$MODULE" "$target" --seconds 8 >"$WORK/out" 2>"$WORK/err" || RC=$? ;;
  capture)
    mkdir -p "$WORK/frames" && chmod 777 "$WORK/frames"
    "$@" "$BUILD/invite-capture" --out "$WORK/frames" --at 7 --fps 10 --wav "$target" \
    >"$WORK/out" 2>"$WORK/err" || RC=$? ;;
  esac
}
expected_bytes() { [ "$1" = xmrender ] && echo "$XM_BYTES" || echo "$CAP_BYTES"; }
# A target refused before anything is done: xmrender fails (1); the capture, which checks its
# outputs before the run like its arguments, refuses them (2).
refused_code() { [ "$1" = xmrender ] && echo 1 || echo 2; }

expect() { # ROW CODE MESSAGE: the exit code and a piece of standard error
  [ "$RC" = "$2" ] || fail "$1: exit code $RC, expected $2 ($(head -c 300 "$WORK/err"))"
  [ -z "$3" ] || grep -qF -- "$3" "$WORK/err" || fail "$1: no \"$3\" in: $(head -c 300 "$WORK/err")"
}
no_leftovers() { # ROW DIR: no temporary left in DIR
  local left
  left=$(find "$1" -name '*.partial*' 2>/dev/null | head -n 1)
  [ -z "$left" ] || fail "$2: $left was left behind"
}
is_wav() { # ROW FILE TOOL: a complete WAV of the expected size
  local size
  size=$(stat -c %s "$2")
  [ "$size" = "$(expected_bytes "$3")" ] || fail "$1: $2 has $size bytes, not $(expected_bytes "$3")"
  [ "$(head -c 4 "$2")" = RIFF ] || fail "$1: $2 is not a WAV file"
}

for tool in xmrender capture; do
  d="$WORK/$tool"
  mkdir -p "$d"
  chmod 777 "$d"

  row="$tool: /dev/full"
  run_tool $tool /dev/full
  expect "$row" 1 "cannot write /dev/full: No space left on device"
  [ -c /dev/full ] || fail "$row: /dev/full is no longer a device"

  row="$tool: /dev/null"
  run_tool $tool /dev/null
  expect "$row" 0 ""
  [ -c /dev/null ] || fail "$row: /dev/null is no longer a device"

  row="$tool: FIFO"
  mkfifo "$d/fifo"
  cat "$d/fifo" >"$d/from-fifo" &
  reader=$!
  run_tool $tool "$d/fifo"
  wait $reader
  expect "$row" 0 ""
  [ -p "$d/fifo" ] || fail "$row: the FIFO was replaced"
  is_wav "$row" "$d/from-fifo" $tool

  row="$tool: symbolic link"
  echo old >"$d/linked.wav"
  ln -s linked.wav "$d/link.wav"
  run_tool $tool "$d/link.wav"
  expect "$row" 0 ""
  [ -L "$d/link.wav" ] || fail "$row: the link was replaced"
  is_wav "$row" "$d/linked.wav" $tool
  ln -s absent.wav "$d/dangling.wav"
  run_tool $tool "$d/dangling.wav"
  expect "$row to no file" 0 ""
  [ -L "$d/dangling.wav" ] || fail "$row: the dangling link was replaced"
  is_wav "$row to no file" "$d/absent.wav" $tool

  row="$tool: existing file"
  echo old >"$d/kept.wav"
  chmod 640 "$d/kept.wav"
  run_tool $tool "$d/kept.wav"
  expect "$row" 0 ""
  is_wav "$row" "$d/kept.wav" $tool
  [ "$(stat -c %a "$d/kept.wav")" = 640 ] || fail "$row: its mode became $(stat -c %a "$d/kept.wav")"

  row="$tool: read-only file"
  echo old >"$d/readonly.wav"
  chmod 444 "$d/readonly.wav"
  # Root may write anything; the refusal is what a user gets.
  runner=()
  [ "$(id -u)" = 0 ] && runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  run_tool $tool "$d/readonly.wav" "${runner[@]}"
  expect "$row" "$(refused_code $tool)" "cannot write $d/readonly.wav: Permission denied"
  [ "$(cat "$d/readonly.wav")" = old ] || fail "$row: the file was changed"
  [ "$(stat -c %a "$d/readonly.wav")" = 444 ] || fail "$row: its mode was changed"

  row="$tool: missing folder"
  run_tool $tool "$d/nowhere/out.wav"
  expect "$row" "$(refused_code $tool)" "cannot write $d/nowhere/out.wav: No such file or directory"
  [ ! -e "$d/nowhere" ] || fail "$row: the folder was made"

  row="$tool: full disk"
  mkdir -p "$d/small"
  if mount -t tmpfs -o size=1m tmpfs "$d/small" 2>/dev/null; then
    MOUNTED="$d/small"
    echo old >"$d/small/out.wav"
    run_tool $tool "$d/small/out.wav"
    expect "$row" 1 "cannot write $d/small/out.wav: No space left on device"
    [ "$(cat "$d/small/out.wav")" = old ] || fail "$row: the old file was clobbered"
    no_leftovers "$d/small" "$row"
    umount "$d/small"
    MOUNTED=""
  else
    echo "skipped: $row (a small tmpfs cannot be mounted here)"
  fi

  for signal in INT TERM; do
    row="$tool: SIG$signal"
    echo old >"$d/stopped.wav"
    rm -rf "$WORK/frames"
    # Long enough to be stopped half way: the whole show, or three hours of music.
    case $tool in
    xmrender) "$BUILD/xmrender" "$MODULE" "$d/stopped.wav" --seconds 10800 >"$WORK/out" 2>"$WORK/err" & ;;
    capture) "$BUILD/invite-capture" --out "$WORK/frames" --all --wav "$d/stopped.wav" \
      >"$WORK/out" 2>"$WORK/err" & ;;
    esac
    pid=$!
    sleep 1.5
    kill -s $signal $pid
    RC=0
    wait $pid || RC=$?
    code=$([ $signal = INT ] && echo 130 || echo 143)
    expect "$row" $code "interrupted by SIG$signal"
    [ "$(cat "$d/stopped.wav")" = old ] || fail "$row: the old file was clobbered"
    no_leftovers "$d" "$row"
    [ ! -d "$WORK/frames" ] || no_leftovers "$WORK/frames" "$row"
  done
  no_leftovers "$d" "$tool"
  echo "ok: $tool"
done

# PNG frames on a disk that fills up: the first failed frame stops the capture with the
# system's reason; every frame left is whole, none is half-written.
mkdir -p "$WORK/small"
if mount -t tmpfs -o size=1m tmpfs "$WORK/small" 2>/dev/null; then
  MOUNTED="$WORK/small"
  RC=0
  "$BUILD/invite-capture" --out "$WORK/small" --all >"$WORK/out" 2>"$WORK/err" || RC=$?
  expect "frames on a full disk" 1 "No space left on device"
  [ "$(grep -c . "$WORK/err")" -le 2 ] || fail "frames on a full disk: more than one message: $(head -c 600 "$WORK/err")"
  no_leftovers "$WORK/small" "frames on a full disk"
  for f in "$WORK"/small/*.png; do
    # A whole PNG file ends with its IEND chunk.
    [ "$(tail -c 8 "$f" | od -An -tx1 | tr -d ' \n')" = 49454e44ae426082 ] ||
      fail "frames on a full disk: $f is not a whole PNG file"
  done
  umount "$WORK/small"
  MOUNTED=""
  echo "ok: frames on a full disk"
else
  echo "skipped: frames on a full disk (a small tmpfs cannot be mounted here)"
fi

# Standard output as the target: the WAV alone goes there, the summary to standard error.
"$BUILD/xmrender" "$MODULE" - --seconds 8 >"$WORK/stdout.wav" 2>"$WORK/err" || fail "xmrender - failed"
is_wav "xmrender -" "$WORK/stdout.wav" xmrender
grep -qF '"Tremavolk Invite": 12 channels' "$WORK/err" || fail "xmrender -: no summary on standard error"
"$BUILD/xmrender" "$MODULE" /dev/stdout --seconds 8 2>"$WORK/err" | cat >"$WORK/piped.wav"
cmp "$WORK/stdout.wav" "$WORK/piped.wav" || fail "xmrender /dev/stdout | cat: not the WAV alone"
echo "ok: standard output"
