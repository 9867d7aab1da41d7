# What the tools do with a standard output that is lost, with "--", and with an output that is
# the input: a pipe whose reader has gone gets the system's reason and exit code 1 (never
# death by SIGPIPE); a standard output that was closed is refused; the output that is the
# input file, by any name or link, is refused and the module stays as it was; "--" ends the
# options in every tool. The show itself goes on when its listing's reader has gone.
. "$(dirname "$0")/lib.sh"
start_xvfb
cd "$WORK"
MODULE="$SOURCE/resources/module.xm"
cp "$MODULE" same.xm
ln -s same.xm link.wav
ln same.xm hard.wav

# no_reader PROGRAM ARGUMENTS...: runs it with standard output a pipe whose reader has gone,
# as after "| head -c 44" once head has its bytes, but without the race.
no_reader() {
  python3 -c 'import os, signal, sys
r, w = os.pipe()
os.close(r)
os.dup2(w, 1)
os.close(w)
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
os.execvp(sys.argv[1], sys.argv[1:])' "$@"
}

# COMMAND|EXIT CODE|PIECE OF STANDARD ERROR
while IFS='|' read -r command code piece; do
  [ -n "$command" ] || continue
  rc=0
  eval "$command" >out 2>err || rc=$?
  [ "$rc" = "$code" ] || fail "$command: exit code $rc, expected $code ($(head -c 300 err))"
  grep -qF -- "$piece" err || fail "$command: no \"$piece\" in: $(head -c 300 err)"
  cmp -s same.xm "$MODULE" || fail "$command: the module was changed"
  ! ls ./*.partial* >/dev/null 2>&1 || fail "$command: left $(ls ./*.partial*)"
  rm -rf frames
done <<'TABLE'
no_reader "$BUILD/xmrender" same.xm -|1|xmrender: cannot write standard output: Broken pipe
no_reader "$BUILD/invite-capture" --out frames --at 1 --fps 10 --wav -|1|invite-capture: cannot write standard output: Broken pipe
no_reader "$BUILD/invite-capture" --out frames --at 1 --fps 10 --listing|1|invite-capture: cannot write the listing on standard output: Broken pipe
"$BUILD/xmrender" same.xm - >&-|1|xmrender: cannot write standard output: it is closed
"$BUILD/invite-capture" --out frames --at 1 --fps 10 --wav - >&-|2|invite-capture: cannot write standard output: it is closed
"$BUILD/invite-capture" --out frames --at 1 --fps 10 --listing >&-|2|invite-capture: --listing: standard output is closed
"$BUILD/xmrender" same.xm same.xm|1|xmrender: cannot write same.xm: it is the input file same.xm
"$BUILD/xmrender" same.xm ./same.xm --seconds 1|1|xmrender: cannot write ./same.xm: it is the input file same.xm
"$BUILD/xmrender" same.xm link.wav|1|xmrender: cannot write link.wav: it is the input file same.xm
"$BUILD/xmrender" link.wav same.xm|1|xmrender: cannot write same.xm: it is the input file link.wav
"$BUILD/xmrender" same.xm hard.wav|1|xmrender: cannot write hard.wav: it is the input file same.xm
"$BUILD/xmrender" same.xm - >>same.xm|1|xmrender: cannot write standard output: it is the input file same.xm
"$BUILD/invite-capture" --out frames --at 1 -- --fps 10|2|invite-capture: unexpected argument --fps
"$BUILD/xmrender" -- same.xm --seconds 1|2|xmrender: one file too many: 1
"$BUILD/xmrender" same.xm x.wav --seconds --|2|xmrender: --seconds --: give a length in seconds
TABLE

# After "--" a name that starts with "-" is a name, in every tool.
"$BUILD/xmrender" --seconds 0.1 -- same.xm -x.wav >/dev/null || fail "xmrender -- -x.wav failed"
[ "$(stat -c %s -- -x.wav)" = $((44 + 4410 * 4)) ] || fail "xmrender did not write -x.wav"
"$BUILD/xmrender" --seconds 0.1 -- same.xm -h >/dev/null || fail "xmrender -- -h failed"
[ -s -h ] || fail "xmrender -- -h did not write the file -h"
"$BUILD/make_module" -- -m.xm >/dev/null || fail "make_module -- -m.xm failed"
cmp -s -- -m.xm "$MODULE" || fail "make_module did not write -m.xm"
mkdir -- -pictures
"$BUILD/make_pictures" -- -pictures >/dev/null || fail "make_pictures -- -pictures failed"
cmp -s -- -pictures/spots.tga "$SOURCE/resources/spots.tga" || fail "make_pictures wrote no -pictures/spots.tga"
rm -rf frames
"$BUILD/invite-capture" --out frames --fps 10 --at 1 -- >/dev/null 2>err || fail "invite-capture ... --: $(cat err)"
[ -s frames/frame_001000.png ] || fail "invite-capture ... -- wrote no frame"

# The show with its listing's reader gone: it runs on, and SIGTERM ends it.
no_reader "$BUILD/invite" 2>"$WORK/err" &
APP_PID=$!
answer "FullScreen?" Escape
answer "Music?" Escape
find_window "$TITLE" 40 >/dev/null || fail "the show did not come up without its listing's reader ($(cat "$WORK/err"))"
sleep 1
kill -s TERM "$APP_PID"
wait_app 10
[ "$RC" = 143 ] || fail "the show without its listing's reader ended with $RC, expected 143"
echo "ok: lost outputs, -- and an output that is the input"
