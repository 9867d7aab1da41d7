# The drawing tests' X server, started and stopped by CTest around them (a fixture), so that
# ctest alone runs them: x_server.sh start DISPLAY PIDFILE | stop PIDFILE.
set -euo pipefail
case "$1" in
start)
  display=$2 pidfile=$3
  n=${display#:}
  if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then
    echo "x_server.sh: display $display is taken; reconfigure with -DINVITE_GL_DISPLAY=N" >&2
    exit 1
  fi
  command -v Xvfb >/dev/null || { echo "x_server.sh: Xvfb is not installed" >&2; exit 1; }
  setsid Xvfb "$display" -screen 0 1024x768x24 -noreset -nolisten tcp </dev/null >/dev/null 2>&1 &
  echo $! >"$pidfile"
  for _ in $(seq 200); do
    [ -e "/tmp/.X11-unix/X$n" ] && exit 0
    kill -0 "$(cat "$pidfile")" 2>/dev/null || break
    sleep 0.05
  done
  echo "x_server.sh: Xvfb did not start on $display" >&2
  exit 1
  ;;
stop)
  pidfile=$2
  [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
  rm -f "$pidfile"
  ;;
esac
