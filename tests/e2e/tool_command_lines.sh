# The tools' command lines: -h and --help print the usage on standard output and exit 0,
# writing nothing; "--opt=value" is "--opt value"; a wrong argument gets a line that names it,
# then the usage, on standard error, and exit code 2.
. "$(dirname "$0")/lib.sh"
cd "$WORK"
MODULE="$SOURCE/resources/module.xm"
for tool in invite-capture xmrender make_module make_pictures; do
  for help in -h --help; do
    rc=0
    "$BUILD/$tool" $help >out 2>err || rc=$?
    [ $rc = 0 ] || fail "$tool $help: exit code $rc"
    grep -q "^usage: $tool" out || fail "$tool $help: no usage on standard output"
    [ ! -s err ] || fail "$tool $help: wrote on standard error: $(cat err)"
    [ "$(ls)" = "$(printf 'err\nout')" ] || fail "$tool $help: wrote files: $(ls)"
  done
done

# TOOL ARGUMENTS... | PIECE: exit code 2, PIECE in the first line, the usage after it.
while IFS='|' read -r command piece; do
  [ -n "$command" ] || continue
  rc=0
  eval "\"\$BUILD/\"$command" >out 2>err || rc=$?
  [ $rc = 2 ] || fail "$command: exit code $rc, expected 2 ($(cat err))"
  head -n 1 err | grep -qF -- "$piece" || fail "$command: \"$(head -n 1 err)\" does not say \"$piece\""
  sed -n 2p err | grep -q "^usage: " || fail "$command: no usage after the message"
  [ "$(ls)" = "$(printf 'err\nout')" ] || fail "$command: wrote files: $(ls)"
done <<'TABLE'
xmrender "$MODULE" x.wav --seconds 1e-9|--seconds 1e-9: less than one frame at 44,100 frames a second
xmrender "$MODULE" x.wav --seconds=0.0001 --rate=8000|--seconds 0.0001: less than one frame at 8,000
xmrender "$MODULE" x.wav --seconds 0|--seconds 0: give a length in seconds, more than 0 and at most 10,800
xmrender "$MODULE" x.wav --seconds 10801|--seconds 10801: give a length in seconds, more than 0 and at most 10,800
xmrender "$MODULE" x.wav --seconds=inf|--seconds inf:
xmrender "$MODULE" x.wav --rate 7999|--rate 7999: give a whole number of frames a second from 8,000 to 96,000
xmrender "$MODULE" x.wav --rate=96001|--rate 96001: give a whole number of frames a second from 8,000 to 96,000
xmrender "$MODULE" x.wav --rate|--rate needs a value
xmrender "$MODULE" x.wav --loud|unknown option --loud
xmrender "$MODULE" x.wav third|one file too many: third
xmrender "$MODULE"|OUT.wav is missing
invite-capture --out f --at 145|--at 145: give times in seconds from 0 to 144
invite-capture --out f --at=1,,2|--at 1,,2: give times in seconds
invite-capture --out f --at 1 --fps 0|--fps 0: give a whole number of frames from 1 to 1000
invite-capture --out f --at 1 --fps=1001|--fps 1001: give a whole number of frames from 1 to 1000
invite-capture --out f --all=yes|--all takes no value
invite-capture --out f|give --video, --at or --all
invite-capture --at 1|--out is missing
invite-capture --out f --at 1 --loud|unknown option --loud
make_module|OUT.xm is missing
make_module a.xm b.xm|one file too many: b.xm
make_module --loud|unknown option --loud
make_pictures|DIR is missing
make_pictures --loud|unknown option --loud
TABLE

# "--opt=value" works as "--opt value".
"$BUILD/xmrender" "$MODULE" a.wav --seconds 0.5 --rate 8000 >/dev/null
"$BUILD/xmrender" "$MODULE" b.wav --seconds=0.5 --rate=8000 >/dev/null
cmp a.wav b.wav || fail "--seconds=0.5 --rate=8000 differs from --seconds 0.5 --rate 8000"
[ "$(stat -c %s a.wav)" = $((44 + 4000 * 4)) ] || fail "a.wav has $(stat -c %s a.wav) bytes"
echo "ok: help, wrong arguments and --opt=value"
