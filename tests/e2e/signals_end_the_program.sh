# SIGINT and SIGTERM end the show at every stage with exit code 128 + the signal (130, 143):
# while either question box is up (the box's helper process goes too, and no other box comes
# in its place), while the question is asked on a terminal, and during the show.
. "$(dirname "$0")/lib.sh"
start_xvfb
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw" SDL_AUDIO_SAMPLES=884

signal_number() { [ "$1" = INT ] && echo 2 || echo 15; }

# stop SIGNAL STAGE: sends SIGNAL to the program and checks how it ended.
stop() {
  local signal=$1 stage=$2 pid=$APP_PID helpers
  helpers=$(pgrep -P "$pid" || true)
  kill -s "$signal" "$pid"
  wait_app 10
  [ "$RC" != timeout ] || fail "$stage: SIG$signal did not end the program"
  [ "$RC" = $((128 + $(signal_number "$signal"))) ] || fail "$stage: SIG$signal gave exit code $RC"
  for helper in $helpers; do
    ! kill -0 "$helper" 2>/dev/null || fail "$stage: the box's helper process $helper is still there"
  done
}

for signal in INT TERM; do
  start_app "$BUILD/invite"
  find_window "FullScreen?" 20 >/dev/null || fail "no window \"FullScreen?\" appeared"
  sleep 0.3
  stop "$signal" "first question"
  window_gone "FullScreen?" || fail "first question: the box is still on the screen"

  start_app "$BUILD/invite"
  answer "FullScreen?" Return
  find_window "Music?" 20 >/dev/null || fail "no window \"Music?\" appeared"
  sleep 0.3
  stop "$signal" "second question"
  window_gone "Music?" || fail "second question: the box is still on the screen"

  start_app "$BUILD/invite"
  answer "FullScreen?" Escape
  answer "Music?" Return
  find_window "$TITLE" 20 >/dev/null || fail "the show's window did not appear"
  sleep 1
  stop "$signal" "show"
  window_gone "$TITLE" || fail "show: the window is still there"
done

# The terminal question, on a server without fonts and without zenity on the show's PATH (so no
# box can be shown).
kill "$XVFB_PID"
start_xvfb 1024x768x24 -fp built-ins
mkdir "$WORK/no-programs"
for signal in INT TERM; do
  log="$WORK/terminal-$signal"
  python3 "$SOURCE/tests/e2e/on_terminal.py" "$log" "Music? [Y/n]" n -- env PATH="$WORK/no-programs" "$BUILD/invite" \
    >/dev/null 2>&1 &
  APP_PID=$!
  for i in $(seq 300); do grep -q "Fullscreen? \[Y/n\]" "$log" 2>/dev/null && break; sleep 0.1; done
  grep -q "Fullscreen? \[Y/n\]" "$log" || fail "the terminal question did not come"
  program=$(pgrep -P "$APP_PID")
  kill -s "$signal" "$program"
  wait_app 10
  [ "$RC" = $((128 + $(signal_number "$signal"))) ] || fail "terminal question: SIG$signal gave $RC"
done
echo "ok: SIGINT and SIGTERM end every stage"
