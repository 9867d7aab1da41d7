# The Windows build's sync under Wine, measured through a PulseAudio server of its own: the
# whole show with music (wave-out through winepulse into the null sink), the sink recorded from
# its monitor, the show's swap report beside it. Prints the offsets at the measured points and
# the line "sync wine: ...".
# Usage: measure_wine.sh BUILD_WIN SOURCE HOST_TOOLS SYNC_TOOLS [sync_offsets options: limits]
# (HOST_TOOLS: the Windows tests' host helpers; SYNC_TOOLS: a host build of tests/sync).
SYNC_TOOLS=${4:?folder of sync_record and sync_offsets}
. "${2:?source folder}/tests/win/lib.sh" "$1" "$2" "$3"
shift 4
[ -x "$SYNC_TOOLS/sync_offsets" ] || skip "the sync measurement was not built"
start_pulse
start_xvfb
init_prefix
sleep 1
start_recorder "$SYNC_TOOLS" "$WORK/heard"
# Z: is the host's root in a Wine prefix.
export INVITE_SWAP_REPORT="Z:$WORK/swaps"
# Two drawing threads leave cores to the sound (see music_matches_render.sh).
LP_NUM_THREADS=2 start_app timeout -s KILL 240 wine "$EXE"
answer "FullScreen?" n
answer "Music?" Return
find_window "$TITLE" 60 >/dev/null || fail "the show's window did not appear"
wait_app 200
[ "$RC" = 0 ] || fail "the show ended with $RC"
stop_recorder
timeout -s KILL 120 wine "$BUILD/xmrender.exe" "$SOURCE/resources/module.xm" \
  "$WORK/render.wav" --seconds 146 >"$WORK/render.out" 2>&1 ||
  fail "xmrender failed: $(cat "$WORK/render.out")"
"$SYNC_TOOLS/sync_offsets" "$WORK/heard" "$WORK/render.wav" "$WORK/swaps" --platform wine "$@"
