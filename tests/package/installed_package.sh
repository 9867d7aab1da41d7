#!/usr/bin/env bash
# The Debian package as a user gets it: built by dpkg-buildpackage from a clean copy of the
# tree (tools/build_deb.sh), unpacked into a root of its own (never into this machine's
# system), and checked there: lintian finds no error and no warning; the installed xmrender
# renders a module and the installed invite-capture draws a frame (under a private Xvfb);
# --version gives the package's version and --help names the manual page; the desktop entry
# and the metainfo validate and name what the package holds; every manual page renders without
# a warning and covers every option its program's --help lists.
#
# Usage: tests/package/installed_package.sh [DEB]   (without DEB it builds the package)
set -euo pipefail
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
export LIBGL_ALWAYS_SOFTWARE=1
WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$SOURCE/tests/x_session.sh"

deb=${1:-}
if [ -z "$deb" ]; then
  deb=$("$SOURCE/tools/build_deb.sh" "$WORK/deb" | tail -n 1)
fi
[ -f "$deb" ] || fail "no package at $deb"
version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "$(cd "$SOURCE" && dpkg-parsechangelog -S Version)" ] ||
  fail "the package is $version, debian/changelog says otherwise"

# lintian: no error, no warning (overrides are justified beside them in debian/).
lintian --fail-on error,warning "$deb" \
  >"$WORK/lintian" 2>&1 || fail "lintian: $(cat "$WORK/lintian")"
if grep -E '^(E|W): ' "$WORK/lintian"; then fail "lintian reports the lines above"; fi
echo "ok: lintian"

ROOT="$WORK/root"
dpkg -x "$deb" "$ROOT"
show=$ROOT/usr/games/tremavolk-invite
for program in "$show" "$ROOT/usr/bin/invite-capture" "$ROOT/usr/bin/xmrender"; do
  [ -x "$program" ] || fail "${program#"$ROOT"} is not installed"
done

# --version and the pointer to the manual, for each tool.
for tool in invite-capture xmrender; do
  line=$("$ROOT/usr/bin/$tool" --version)
  [ "$line" = "$tool (Tremavolk Invite) $version" ] || fail "$tool --version says \"$line\""
  "$ROOT/usr/bin/$tool" --help >"$WORK/help"
  tail -n 1 "$WORK/help" | grep -qx "The manual: man 1 $tool" ||
    fail "$tool --help does not end with where its manual is: $(tail -n 1 "$WORK/help")"
  [ -f "$ROOT/usr/share/man/man1/$tool.1.gz" ] || fail "$tool's manual page is not installed"
done
echo "ok: --version $version and the manual named in --help"

# Each manual page renders without a warning, names the version, and covers every option
# that the program's --help lists.
pages=("$ROOT"/usr/share/man/man6/tremavolk-invite.6.gz "$ROOT"/usr/share/man/man1/invite-capture.1.gz
  "$ROOT"/usr/share/man/man1/xmrender.1.gz)
for page in "${pages[@]}"; do
  name=${page##*/}
  LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -E UTF-8 -l "$page" >"$WORK/page" 2>"$WORK/page.err" ||
    fail "$name: man ended with an error: $(cat "$WORK/page.err")"
  [ ! -s "$WORK/page.err" ] || fail "$name: man warns: $(cat "$WORK/page.err")"
  grep -q "Tremavolk Invite $version" "$WORK/page" || fail "$name does not name version $version"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -q "^$section" "$WORK/page" || fail "$name has no $section section"
  done
  tool=${name%%.*}
  if [ "$tool" != tremavolk-invite ]; then
    # The items of the OPTIONS section: their tags stand at the page's first indent.
    awk '/^OPTIONS/ { on = 1; next } /^[A-Z]/ { on = 0 } on && /^       [^ ]/' "$WORK/page" \
      >"$WORK/items"
    for option in $("$ROOT/usr/bin/$tool" --help | grep -oE -- '--[a-z]+' | sort -u); do
      grep -qE -- "(^| )$option( |,|\$)" "$WORK/items" || fail "$name has no item for $option"
    done
  fi
done
echo "ok: the manual pages"

# The desktop entry: valid, starting the installed show, with an icon at every size it has.
app_id=party.tremavolk.invite
entry=$ROOT/usr/share/applications/$app_id.desktop
[ -f "$entry" ] || fail "no desktop entry at ${entry#"$ROOT"}"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses the desktop entry"
exec_path=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_path" = /usr/games/tremavolk-invite ] || fail "the desktop entry starts \"$exec_path\""
grep -qx 'Categories=Game;.*' "$entry" || fail "the desktop entry is not in the Game category"
grep -qx "Icon=$app_id" "$entry" || fail "the desktop entry names another icon"
icons=0
for icon in "$ROOT"/usr/share/icons/hicolor/*/apps/$app_id.png; do
  [ -f "$icon" ] || fail "no icon in the hicolor theme"
  folder=$(basename "$(dirname "$(dirname "$icon")")")
  size=$(od -An -tu1 -j16 -N8 "$icon" | awk '{print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8)}')
  [ "$size" = "$folder" ] || fail "the icon in $folder is $size"
  icons=$((icons + 1))
done
[ -f "$ROOT/usr/share/icons/hicolor/48x48/apps/$app_id.png" ] || fail "no 48x48 icon"
echo "ok: the desktop entry and $icons icons"

# The metainfo: valid, for this release, launching the desktop entry, providing the programs.
meta=$ROOT/usr/share/metainfo/$app_id.metainfo.xml
[ -f "$meta" ] || fail "no metainfo at ${meta#"$ROOT"}"
appstreamcli validate --no-net "$meta" >"$WORK/validate" 2>&1 ||
  fail "appstreamcli validate: $(cat "$WORK/validate")"
grep -q "<release version=\"$version\"" "$meta" || fail "the metainfo has no release $version"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$meta" ||
  fail "the metainfo does not launch $app_id.desktop"
grep -q "<caption>..*</caption>" "$meta" || fail "the metainfo's screenshot has no description"
for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$meta"); do
  [ -x "$ROOT/usr/games/$binary" ] || [ -x "$ROOT/usr/bin/$binary" ] ||
    fail "the metainfo provides $binary, which the package does not hold"
done
echo "ok: the metainfo"

# The installed xmrender renders the show's module.
cd "$WORK"
"$ROOT/usr/bin/xmrender" "$SOURCE/resources/module.xm" music.wav --seconds 2 >summary 2>err ||
  fail "the installed xmrender: $(cat err)"
[ "$(head -c 4 music.wav)" = RIFF ] || fail "the installed xmrender wrote no WAV file"
[ "$(stat -c %s music.wav)" = $((44 + 2 * 44100 * 4)) ] || fail "music.wav is not 2 s long"
grep -q "channels" summary || fail "the installed xmrender printed no summary"
echo "ok: the installed xmrender: $(cat summary)"

# The installed invite-capture draws a frame of the show, and holds the letters that the
# package's licences name (Lato Black), drawn where no system font can be used.
start_xvfb
"$ROOT/usr/bin/invite-capture" --out frame --at 12 --fps 10 >/dev/null 2>err ||
  fail "the installed invite-capture: $(cat err)"
[ "$(od -An -c -j1 -N3 frame/frame_012000.png | tr -d ' ')" = PNG ] ||
  fail "the installed invite-capture wrote no frame"
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >no-fonts.conf
FONTCONFIG_FILE=$WORK/no-fonts.conf "$ROOT/usr/bin/invite-capture" --out letters --at 12 --fps 10 \
  >/dev/null 2>err || fail "the installed invite-capture without fonts: $(cat err)"
grep -qF "drawn with the letters built into the program (Lato Black)" err ||
  fail "the built-in letters are not Lato Black, which debian/copyright names: $(cat err)"
echo "ok: the installed invite-capture"
echo "ok: the package $(basename "$deb")"
