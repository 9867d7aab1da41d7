# xmrender.exe with the file names a user gives it: names outside the ANSI code page, for the
# module, the WAV and the folder they are in, reach the file system whole (the program runs in
# the UTF-8 code page), and a device such as NUL is written into, as on Linux. Each row: the
# exit code, the file written (none for a device) and no temporary left; the message for a
# missing module names it as given.
. "$(dirname "$0")/lib.sh"
XMRENDER="$BUILD/xmrender.exe"
[ -f "$XMRENDER" ] || skip "$XMRENDER has not been built"
start_xvfb
init_prefix
cd "$WORK"
mkdir -p 文件夹
cp "$SOURCE/resources/module.xm" 日本.xm
cp "$SOURCE/resources/module.xm" plain.xm

render() { # IN OUT: runs xmrender.exe; sets RC
  RC=0
  timeout -s KILL 60 wine "$XMRENDER" "$1" "$2" --seconds 1 >"$WORK/out" 2>"$WORK/err" || RC=$?
}
# IN OUT FILE: the render of IN into OUT ends well and FILE (empty: none) is a whole WAV
while IFS='|' read -r in out file; do
  render "$in" "$out"
  [ "$RC" = 0 ] || fail "$in -> $out: exit code $RC: $(cat "$WORK/err")"
  if [ -n "$file" ]; then
    [ "$(head -c 4 "$file" 2>/dev/null)" = RIFF ] || fail "$in -> $out: no WAV at $file ($(ls))"
    [ "$(stat -c %s "$file")" = $((44 + 44100 * 4)) ] || fail "$in -> $out: $file is not whole"
    rm -f "$file"
  fi
  [ -z "$(find . -name '*.partial*')" ] || fail "$in -> $out: $(find . -name '*.partial*') left"
  [ -z "$(find . -iname 'nul*')" ] || fail "$in -> $out: a file $(find . -iname 'nul*') was made"
  echo "ok: $in -> $out"
done <<'ROWS'
日本.xm|plain.wav|plain.wav
plain.xm|✓.wav|✓.wav
日本.xm|文件夹/ünïcødé ✓.wav|文件夹/ünïcødé ✓.wav
日本.xm|NUL|
plain.xm|nul|
ROWS

render 不存在.xm out.wav
[ "$RC" = 1 ] || fail "a missing module: exit code $RC, expected 1"
grep -qF "cannot read 不存在.xm" "$WORK/err" || fail "a missing module: $(cat "$WORK/err")"
echo "ok: a missing module is named as given"

# Runs killed outright leave one temporary at most, which the next run takes over (a running
# writer's open file cannot be removed, which tells it from an abandoned one).
for i in 1 2 3; do
  timeout -s KILL 60 wine "$XMRENDER" 日本.xm 長い.wav --seconds 10800 >/dev/null 2>&1 &
  writer=$!
  sleep 3
  timeout 20 wineserver -k 2>/dev/null || true
  wait "$writer" || true
  [ "$(find . -name '*.partial*' | wc -l)" -le 1 ] || fail "killed runs left $(find . -name '*.partial*')"
done
render 日本.xm 長い.wav
[ "$RC" = 0 ] && [ -z "$(find . -name '*.partial*')" ] ||
  fail "the run after the kills: exit code $RC, left $(find . -name '*.partial*')"
echo "ok: killed runs leave one temporary, taken over by the next"
