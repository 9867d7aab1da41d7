# The Windows archive as a user gets it: tremavolk-invite-VERSION-win64.zip unpacked into a
# folder of its own holds one folder with the two programs, the text file and the licences,
# all text with Windows line ends; there, under Wine, xmrender.exe gives its version and renders
# a module, and invite.exe asks its questions, shows its window and ends on a key with exit
# code 0.
. "$(dirname "$0")/lib.sh"
command -v unzip >/dev/null 2>&1 || skip "unzip is not installed"
version=$(sed -n 's/^project(TremavolkInvite VERSION \([0-9.]*\) .*/\1/p' "$SOURCE/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
name=tremavolk-invite-$version-win64
zip=$BUILD/$name.zip
[ -f "$zip" ] || fail "$zip has not been made"

mkdir -p "$WORK/unpacked"
unzip -q "$zip" -d "$WORK/unpacked" || fail "$zip does not unpack"
listing=$(cd "$WORK/unpacked" && find . -type f | sort)
expected=$(for file in LICENSE.txt LICENSES/Lato.txt LICENSES/mingw-w64-runtime.txt README.txt \
  invite.exe xmrender.exe xmrender.txt; do echo "./$name/$file"; done | sort)
[ "$listing" = "$expected" ] || fail "the archive holds
$listing
expected
$expected"
folder=$WORK/unpacked/$name
for text in README.txt LICENSE.txt xmrender.txt LICENSES/Lato.txt LICENSES/mingw-w64-runtime.txt; do
  [ -s "$folder/$text" ] || fail "$text is empty"
  ! grep -q $'[^\r]$' "$folder/$text" || fail "$text has lines without Windows line ends"
done
grep -q "Tremavolk Invite $version" "$folder/README.txt" || fail "README.txt names no version"
for key in Return "any key" Alt+F4; do
  grep -qF "$key" "$folder/README.txt" || fail "README.txt does not say what $key does"
done
grep -q -- "--seconds" "$folder/xmrender.txt" || fail "xmrender.txt is not xmrender's manual"
echo "ok: $name.zip holds $(echo "$listing" | wc -l) files"

start_xvfb
init_prefix
cd "$folder"
cp "$SOURCE/resources/module.xm" .
rc=0
line=$(timeout -s KILL 60 wine xmrender.exe --version 2>"$WORK/err" | tr -d '\r') || rc=$?
[ "$rc" = 0 ] && [ "$line" = "xmrender (Tremavolk Invite) $version" ] ||
  fail "xmrender.exe --version: exit code $rc, \"$line\" $(cat "$WORK/err")"
timeout -s KILL 60 wine xmrender.exe --help 2>/dev/null | tr -d '\r' | tail -n 1 |
  grep -qx "The manual: xmrender.txt, beside xmrender.exe" || fail "xmrender.exe --help names no manual"
timeout -s KILL 60 wine xmrender.exe module.xm music.wav --seconds 1 >"$WORK/out" 2>"$WORK/err" ||
  fail "xmrender.exe from the archive: $(cat "$WORK/err")"
[ "$(head -c 4 music.wav)" = RIFF ] && [ "$(stat -c %s music.wav)" = $((44 + 44100 * 4)) ] ||
  fail "xmrender.exe from the archive wrote no whole WAV file"
echo "ok: xmrender.exe from the archive"

EXE=$folder/invite.exe # the unpacked program, not the build's
start_show
answer "FullScreen?" n
answer "Music?" n
id=$(find_window "$TITLE" 60) || fail "the show's window did not appear"
sleep 2
press "$id" space
wait_app 20
[ "$RC" = 0 ] || fail "invite.exe from the archive: exit code $RC, expected 0"
echo "ok: invite.exe from the archive"
