# On an X server without core fonts no message box can be shown. Started from a terminal, the
# show asks its questions there; started without one, it runs in a window with music and says
# so in one line on standard error. Either way the show comes up and a key ends it.
. "$(dirname "$0")/lib.sh"
start_xvfb 1024x768x24 -fp built-ins
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw" SDL_AUDIO_SAMPLES=884

# No terminal: no question, a window, music.
start_app timeout -s KILL 120 "$BUILD/invite" </dev/null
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
  "Fullscreen? [Y/n]" n "Music? [Y/n]" no -- "$BUILD/invite"
end_show 1 "terminal"
[ ! -s "$WORK/audio.raw" ] || fail "terminal: music played although the answer was no"

# A terminal, full screen asked for on a display without a 640x480 mode: the fallback question
# comes to the terminal as well; an empty line is Yes, so the show runs in a window.
start_app timeout -s KILL 120 python3 "$SOURCE/tests/e2e/on_terminal.py" "$WORK/terminal" \
  "Fullscreen? [Y/n]" y "Music? [Y/n]" n "Use Windowed Mode Instead? [Y/n]" "" -- "$BUILD/invite"
end_show 1 "fallback"

# Declining the fallback on the terminal is the user's choice: exit code 0, no window.
start_app timeout -s KILL 120 python3 "$SOURCE/tests/e2e/on_terminal.py" "$WORK/terminal" \
  "Fullscreen? [Y/n]" "" "Music? [Y/n]" n "Use Windowed Mode Instead? [Y/n]" N -- "$BUILD/invite"
wait_app 40
[ "$RC" = 0 ] || fail "declined fallback: exit code $RC, expected 0 ($(cat "$WORK/terminal"))"
grep -q "Program Will Now Close." "$WORK/terminal" || fail "declined fallback: no closing message"
window_gone "$TITLE" || fail "declined fallback: the show's window appeared"
echo "ok: questions on the terminal, and a windowed show with music where nobody can be asked"
