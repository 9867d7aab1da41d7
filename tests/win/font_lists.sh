# The 3-D font built by wglUseFontOutlinesA in the program's window: lists, advances and
# what the letters cover, read from the back buffer (front faces only: Wine does not extrude).
. "$(dirname "$0")/lib.sh"
start_xvfb
init_prefix
RC=0
timeout -s KILL 120 wine "$BUILD/tests/win/font_lists.exe" >"$WORK/out" 2>"$WORK/err" || RC=$?
tr -d '\r' <"$WORK/out"
[ "$RC" = 0 ] || fail "$RC font checks failed"
