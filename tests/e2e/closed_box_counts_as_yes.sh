# A question box closed without choosing counts as Yes, as anything but No does: closing
# "FullScreen?" asks for full screen (so the fallback question follows on this display) and
# closing "Music?" plays the music.
. "$(dirname "$0")/lib.sh"
start_xvfb
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw" SDL_AUDIO_SAMPLES=884
start_app timeout -s KILL 120 "$BUILD/invite"
for box in "FullScreen?" "Music?"; do
  id=$(find_window "$box" 20) || fail "no window \"$box\" appeared"
  sleep 0.3
  "$BUILD/tests/e2e/send_close_request" "$id"
done
answer "Kalu GL" Return
end_show 2 "closed boxes"
[ -s "$WORK/audio.raw" ] || fail "no music played after the closed \"Music?\" box"
echo "ok: closed boxes count as Yes"
