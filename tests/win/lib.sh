# Helpers of the Windows tests: invite.exe under Wine, on a private Xvfb, with a private Wine
# prefix and, where a test wants sound, a private PulseAudio server with a null sink. Source it;
# BUILD (the cross build), SOURCE and HOST_TOOLS (the folder of the host helpers) are the
# script's arguments. A script exits with 77 (skipped) when Wine or X is not there.
set -euo pipefail
BUILD=${1:?cross build folder}
SOURCE=${2:?source folder}
HOST_TOOLS=${3:?host tools folder}
EXE="$BUILD/invite.exe"
TITLE="Tremavolk Invite! by plinto/Gruvant"

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in wine wineserver Xvfb xdotool xwininfo; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
[ -f "$EXE" ] || skip "$EXE has not been built"

WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""
# Wine, the sound server and their clients write only below WORK.
mkdir -p "$WORK/home"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share"
export XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/home/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# A fresh prefix holds about 700 MB of Windows libraries: it lives in the build folder, on disk,
# not in a /tmp that may be memory.
WINEPREFIX=$(mktemp -d "$BUILD/tests/win/prefix.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installers on a fresh prefix and no desktop menu entries; the show needs
# none of them.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LIBGL_ALWAYS_SOFTWARE=1
# Sound only from a server of our own: none unless start_pulse runs, and never one spawned.
. "$SOURCE/tests/sync/sound_server.sh"
pulse_environment "$WORK/pulse"

cleanup() {
  [ -n "$APP_PID" ] && kill -9 "$APP_PID" 2>/dev/null || true
  if [ -d "$WINEPREFIX" ]; then
    timeout 20 wineserver -k 2>/dev/null || true
    timeout 20 wineserver -w 2>/dev/null || true # it saves the registry as it leaves
    rm -rf "$WINEPREFIX"
  fi
  stop_recorder
  stop_pulse
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

. "$SOURCE/tests/x_session.sh"

# init_prefix: a fresh Wine prefix in which windows take the keyboard focus on a bare X server.
init_prefix() {
  timeout 180 wine wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a prefix"
  # Right after wineboot the registry's server can still refuse a change on a busy machine: a
  # change that fails is tried again, twice.
  local i
  for i in 1 2 3; do
    timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
      >/dev/null 2>&1 && return 0
    sleep 1
  done
  fail "the Wine registry could not be set"
}

# press KEY in window ID, through the X server's focus as Wine wants it.
press() {
  timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null || true
  timeout 5 xdotool key --clearmodifiers "$2" 2>/dev/null || true
}

# answer TITLE KEY: waits for the message box named TITLE and presses KEY in it. Return is its
# default button, Yes; n is No.
answer() {
  local id
  id=$(find_window "$1" 60) || fail "no message box \"$1\" appeared"
  sleep 0.5
  press "$id" "$2"
}

# start_show: invite.exe under Wine, killed after two minutes whatever happens.
start_show() { start_app timeout -s KILL 120 wine "$EXE"; }

# shot WINDOW FILE: the window's pixels as a binary PPM.
shot() { timeout 10 "$HOST_TOOLS/x11_shot" "$1" "$2"; }
