# The native show's sync, measured through a PulseAudio server of its own: the whole show with
# music (SDL's PulseAudio output into the null sink), the sink recorded from its monitor, the
# show's swap report beside it. Prints the offsets at the measured points and the line
# "sync linux: ...". Usage: measure_linux.sh BUILD SOURCE [sync_offsets options: limits]
. "${2:?source folder}/tests/e2e/lib.sh"
. "$SOURCE/tests/sync/sound_server.sh"
shift 2
skip() { echo "SKIP: $*"; exit 77; }
TOOLS="$BUILD/tests/sync"
[ -x "$TOOLS/sync_offsets" ] || skip "the sync measurement was not built"
pulse_environment "$WORK/pulse"
trap 'stop_recorder; stop_pulse; cleanup' EXIT
start_pulse
start_xvfb
sleep 1.5 # the server's first second plays unevenly
start_recorder "$TOOLS" "$WORK/heard"
export SDL_AUDIODRIVER=pulseaudio INVITE_SWAP_REPORT="$WORK/swaps"
start_app timeout -s KILL 240 "$BUILD/invite"
answer "FullScreen?" Escape
answer "Music?" Return
find_window "$TITLE" 40 >/dev/null || fail "the show's window did not appear ($(cat "$WORK/err"))"
wait_app 200
[ "$RC" = 0 ] || fail "the show ended with $RC ($(cat "$WORK/err"))"
stop_recorder
"$BUILD/xmrender" "$SOURCE/resources/module.xm" "$WORK/render.wav" --seconds 146 >/dev/null ||
  fail "xmrender could not render the module"
"$TOOLS/sync_offsets" "$WORK/heard" "$WORK/render.wav" "$WORK/swaps" --platform linux "$@"
