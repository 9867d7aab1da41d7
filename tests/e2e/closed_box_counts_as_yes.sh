# A question box of SDL's own closed without choosing counts as Yes, as anything but No does:
# closing "FullScreen?" asks for full screen (the whole screen, on this display) and closing
# "Music?" plays the music.
. "$(dirname "$0")/lib.sh"
start_xvfb
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw" SDL_AUDIO_SAMPLES=884
start_app timeout -s KILL 120 "$BUILD/invite"
for box in "FullScreen?" "Music?"; do
  id=$(find_window "$box" 20) || fail "no window \"$box\" appeared"
  sleep 0.3
  "$BUILD/tests/e2e/send_close_request" "$id"
done
id=$(find_window "$TITLE" 40) || fail "the show's window did not appear"
sleep 1
size=$(timeout 5 xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$size" = 1024x768 ] || fail "the closed \"FullScreen?\" gave a $size window, not full screen"
end_show 2 "closed boxes"
[ -s "$WORK/audio.raw" ] || fail "no music played after the closed \"Music?\" box"
echo "ok: closed boxes count as Yes"
