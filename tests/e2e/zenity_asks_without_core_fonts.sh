# On an X server without core fonts SDL cannot draw its boxes and has zenity ask instead:
# Escape there answers No (zenity's Escape, like its No, names no button), Return Yes.
. "$(dirname "$0")/lib.sh"
command -v zenity >/dev/null || fail "zenity is not installed"
start_xvfb 1024x768x24 -fp built-ins
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw" SDL_AUDIO_SAMPLES=884

# zenity's box takes the keys of the pointer's window (no window manager gives it the focus).
ask() {
  local id x y w h
  id=$(find_window "$1" 30) || fail "zenity's box \"$1\" did not appear"
  sleep 1
  read -r x y w h <<<"$(timeout 5 xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 }
    /Absolute upper-left Y/ { y = $4 } /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')"
  timeout 5 xdotool mousemove $((x + w / 2)) $((y + h / 2)) 2>/dev/null || true
  sleep 0.3
  timeout 5 xdotool key "$2" 2>/dev/null || true
}

start_app timeout -s KILL 120 "$BUILD/invite"
ask "FullScreen?" Escape
ask "Music?" Return
id=$(find_window "$TITLE" 40) || fail "the show's window did not appear ($(cat "$WORK/err"))"
sleep 1
size=$(timeout 5 xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$size" = 640x480 ] || fail "Escape at zenity's \"FullScreen?\" gave a $size window, expected 640x480"
end_show 2 "zenity's answers"
[ -s "$WORK/audio.raw" ] || fail "Return at zenity's \"Music?\": no music was played"
echo "ok: zenity's Escape answers No, its Return Yes"
