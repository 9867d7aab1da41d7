# With music, the show's tune plays from the timeline's start through SDL's disk driver: what
# the device played equals the offline render of the embedded module, block for block (blocks
# that differ are underruns and are reported); a key ends the show at once, the mixing thread
# stopped, not when the music would have ended. How long that takes is printed; the limit is
# loose, as a machine busy with other tests is slow at everything.
. "$(dirname "$0")/lib.sh"
[ -f "$SOURCE/resources/module.xm" ] || fail "resources/module.xm is missing"
start_xvfb
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/played.raw"
start_app timeout -s KILL 120 "$BUILD/invite"
answer "FullScreen?" Escape
answer "Music?" Return
id=$(find_window "$TITLE" 20) || fail "the show's window did not appear"
sleep 4
before=$(date +%s%N)
press "$id" space
wait_app 10
after=$(date +%s%N)
[ "$RC" = 0 ] || fail "exit code $RC after the key, expected 0"
ms=$(( (after - before) / 1000000 ))
echo "ended $ms ms after the key"
[ "$ms" -le 3000 ] || fail "the show took $ms ms to end after the key"
"$BUILD/xmrender" "$SOURCE/resources/module.xm" "$WORK/render.wav" --seconds 20 >/dev/null ||
  fail "xmrender could not render the module"
"$BUILD/tests/e2e/compare_pcm" "$WORK/played.raw" "$WORK/render.wav" 884 95 ||
  fail "what was played differs from the render"
echo "ok: the music played along"
