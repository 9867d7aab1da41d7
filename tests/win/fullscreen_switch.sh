# Inside a Wine virtual desktop of 1024x768 the display can be switched: the full-screen
# answer brings no fallback question, the desktop becomes 640x480 while the show runs, the
# show covers it, and the desktop is 1024x768 again when the show has ended.
. "$(dirname "$0")/lib.sh"
start_xvfb
init_prefix
timeout 60 wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d invite /f \
  >/dev/null 2>&1 || fail "the Wine registry could not be set"
timeout 60 wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v invite /t REG_SZ \
  /d 1024x768 /f >/dev/null 2>&1 || fail "the Wine registry could not be set"
DESKTOP="invite - Wine desktop"
size_of() {
  timeout 5 xwininfo -root -tree 2>/dev/null | awk -v t="\"$1\"" 'index($0, t) {
    for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, a, "+"); print a[1]; exit } }'
}

start_show
answer "FullScreen?" Return
answer "Music?" n
find_window "$TITLE" 60 >/dev/null || fail "the show's window did not appear"
window_gone "Kalu GL" || fail "the fallback question appeared inside the virtual desktop"
sleep 2
[ "$(size_of "$DESKTOP")" = 640x480 ] ||
  fail "the desktop is $(size_of "$DESKTOP") during the show, expected 640x480"
[ "$(size_of "$TITLE")" = 640x480 ] || fail "the show's window is $(size_of "$TITLE")"
id=$(find_window "$TITLE" 5)
press "$id" space
wait_app 20
[ "$RC" = 0 ] || fail "exit code $RC, expected 0"
[ "$(size_of "$DESKTOP")" = 1024x768 ] ||
  fail "the display was not restored: the desktop is $(size_of "$DESKTOP")"
echo "ok: switched to 640x480 and back inside the virtual desktop"
