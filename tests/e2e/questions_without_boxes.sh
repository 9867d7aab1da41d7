# On an X server without core fonts SDL cannot show its message boxes, and where zenity is not
# installed either (here: not on the show's PATH) no box can be shown. Started from a terminal,
# the show asks its questions there; started without one, it runs in a window with music and says
# so in one line on standard error. Either way the show comes up and a key ends it.
. "$(dirname "$0")/lib.sh"
start_xvfb 1024x768x24 -fp built-ins
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw" SDL_AUDIO_SAMPLES=884
mkdir "$WORK/no-programs"
NO_ZENITY=(env PATH="$WORK/no-programs")

# No terminal: no question, a window, music.
start_app timeout -s KILL 120 "${NO_ZENITY[@]}" "$BUILD/invite" </dev/null
find_window "$TITLE" 40 >/dev/null || fail "no terminal: the show's window did not appear ($(cat "$WORK/err"))"
window_gone "FullScreen?" || fail "a question box appeared on a server without fonts"
end_show 2 "no terminal"
[ "$(wc -l <"$WORK/err")" = 1 ] || fail "no terminal: expected one line on standard error, got: $(cat "$WORK/err")"
grep -q "^invite: no question can be asked (.*): the show runs in a window, with music$" "$WORK/err" ||
  fail "no terminal: unexpected message: $(cat "$WORK/err")"
[ -s "$WORK/audio.raw" ] || fail "no terminal: the music did not play"
[ "$(wc -l <"$WORK/out")" = 384 ] || fail "no terminal: the vertex listing is not complete"

# A terminal: the questions are asked there. No to full screen, No to music.
rm -f "$WORK/audio.raw"
start_app timeout -s KILL 120 python3 "$SOURCE/tests/e2e/on_terminal.py" "$WORK/terminal" \
  "Fullscreen? [Y/n]" n "Music? [Y/n]" no -- "${NO_ZENITY[@]}" "$BUILD/invite"
end_show 1 "terminal"
[ ! -s "$WORK/audio.raw" ] || fail "terminal: music played although the answer was no"

# A terminal, full screen asked for on a display without a 640x480 mode: no further question,
# the show covers the screen.
start_app timeout -s KILL 120 python3 "$SOURCE/tests/e2e/on_terminal.py" "$WORK/terminal" \
  "Fullscreen? [Y/n]" y "Music? [Y/n]" n -- "${NO_ZENITY[@]}" "$BUILD/invite"
id=$(find_window "$TITLE" 40) || fail "full screen: the show's window did not appear"
sleep 1
size=$(timeout 5 xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$size" = 1024x768 ] || fail "full screen: the window is $size, expected the whole 1024x768 screen"
! grep -q "Use Windowed Mode Instead" "$WORK/terminal" || fail "full screen: a fallback question was asked"
end_show 1 "full screen"
echo "ok: questions on the terminal, and a windowed show with music where nobody can be asked"
