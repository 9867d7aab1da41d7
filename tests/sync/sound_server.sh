# A PulseAudio server of the test's own, for the tests and benchmarks that listen to what a
# program plays: a private socket, no authentication, a null sink "cap" at 44,100 Hz that is the
# default sink, and its monitor "cap.monitor" to record from. Source it; then
#   pulse_environment DIR   points every client at a server in DIR (made if missing) and never
#                           lets one spawn a server of its own
#   start_pulse             starts the server (after pulse_environment); PULSE_PID is its pid
#   start_recorder TOOLS PREFIX
#                           records cap.monitor with TOOLS/sync_record into PREFIX.raw and
#                           PREFIX.stamps; RECORDER_PID is its pid
#   stop_recorder           ends the recording and waits until its files are written
#   stop_pulse              ends the server
# Each needs skip and fail functions of the caller (skip: exit 77 with a reason).
PULSE_PID=""
RECORDER_PID=""

pulse_environment() {
  PULSE_DIR=$1
  mkdir -p "$PULSE_DIR"
  printf 'autospawn = no\n' >"$PULSE_DIR/client.conf"
  export PULSE_CLIENTCONFIG="$PULSE_DIR/client.conf" PULSE_SERVER="unix:$PULSE_DIR/native"
  export PULSE_RUNTIME_PATH="$PULSE_DIR/runtime" PULSE_STATE_PATH="$PULSE_DIR/state"
  export PULSE_COOKIE="$PULSE_DIR/cookie"
  unset PULSE_SINK PULSE_SOURCE
}

start_pulse() {
  local i
  command -v pulseaudio >/dev/null 2>&1 || skip "pulseaudio is not installed"
  command -v pactl >/dev/null 2>&1 || skip "pactl is not installed"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --log-target=file:"$PULSE_DIR/log" \
    -L "module-native-protocol-unix socket=$PULSE_DIR/native auth-anonymous=1" \
    -L "module-null-sink sink_name=cap rate=44100 channels=2 format=s16le" \
    -L "module-always-sink" >/dev/null 2>&1 &
  PULSE_PID=$!
  for i in $(seq 100); do
    timeout 5 pactl info >/dev/null 2>&1 && return 0
    kill -0 "$PULSE_PID" 2>/dev/null || break
    sleep 0.1
  done
  fail "the PulseAudio server did not start"
}

stop_pulse() {
  [ -n "$PULSE_PID" ] && kill "$PULSE_PID" 2>/dev/null && wait "$PULSE_PID" 2>/dev/null || true
  PULSE_PID=""
}

start_recorder() {
  local i
  [ -x "$1/sync_record" ] || skip "the recorder was not built (PulseAudio's client library)"
  "$1/sync_record" "$2" >"$2.log" 2>&1 &
  RECORDER_PID=$!
  for i in $(seq 100); do
    grep -q '^recording' "$2.log" 2>/dev/null && return 0
    kill -0 "$RECORDER_PID" 2>/dev/null || break
    sleep 0.1
  done
  fail "the recorder did not start: $(cat "$2.log")"
}

stop_recorder() {
  [ -n "$RECORDER_PID" ] || return 0
  kill "$RECORDER_PID" 2>/dev/null || true
  wait "$RECORDER_PID" 2>/dev/null || true
  RECORDER_PID=""
}
