# Helpers of the end-to-end tests: a private X server, finding windows by title, answering
# the message boxes from the keyboard. Source it; BUILD and SOURCE are the script's arguments.
set -euo pipefail
BUILD=${1:?build folder}
SOURCE=${2:?source folder}
export LIBGL_ALWAYS_SOFTWARE=1
WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""

cleanup() {
  [ -n "$APP_PID" ] && kill -9 "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# What the program said goes beside the failure, for a run that cannot be repeated.
fail() {
  echo "FAIL: $*" >&2
  [ -s "$WORK/err" ] && sed 's/^/  program: /' "$WORK/err" >&2
  exit 1
}

. "$SOURCE/tests/x_session.sh"

# answer TITLE KEY: waits for the box named TITLE and presses KEY in it.
answer() {
  local id
  id=$(find_window "$1" 20) || fail "no window \"$1\" appeared"
  sleep 0.2
  press "$id" "$2"
}

# press KEY in window ID. The show ends on the press, and its window may be gone before the
# release: on a busy machine the release is then lost and the server holds the key down, so
# that the next show on this server finds it pressed as its window opens and ends at once.
# The key is released again; releasing a key that is up changes nothing.
press() {
  timeout 5 xdotool key --window "$1" "$2" 2>/dev/null || true
  timeout 5 xdotool keyup "$2" 2>/dev/null || true
}

TITLE="Tremavolk Invite! by plinto/Gruvant"

# end_show SECONDS WHAT: waits for the show's window, lets the show run SECONDS, presses a key
# in the window and checks that the program then ends with exit code 0. WHAT names the case.
end_show() {
  local id
  id=$(find_window "$TITLE" 40) || fail "$2: the show's window did not appear ($(cat "$WORK/err" 2>/dev/null))"
  sleep "$1"
  press "$id" space
  wait_app 10
  [ "$RC" = 0 ] || fail "$2: exit code $RC after the key, expected 0"
}
