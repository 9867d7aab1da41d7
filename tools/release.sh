#!/usr/bin/env bash
# tools/release.sh [OUT_DIR]: makes a release into OUT_DIR (default release/):
#   tremavolk-invite_VERSION_amd64.deb       the Debian package (tools/build_deb.sh)
#   tremavolk-invite-VERSION-win64.zip       the Windows archive
#   invite.html                              the web page
#   screenshot.png                           the frame the metainfo's screenshot shows
#   SHA256SUMS                               the checksums of the four
# It installs the Debian packages it needs, as the other scripts do, and builds in folders of
# its own (build-release/), apart from a developer's build/, build-win/ and build-web/.
set -euo pipefail
out=${1:-release}
mkdir -p "$out"
out=$(cd "$out" && pwd) # as given, from where the script was started
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

version=$(sed -n 's/^project(TremavolkInvite VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
./tools/ensure_packages.sh dpkg-dev
changelog=$(dpkg-parsechangelog -S Version)
if [ "$version" != "$changelog" ]; then
  echo "CMakeLists.txt says version $version, debian/changelog $changelog: make them agree" >&2
  exit 1
fi

./tools/ensure_packages.sh g++ cmake make pkg-config libsdl2-dev libgl-dev libglu1-mesa-dev \
  libfreetype-dev libfontconfig-dev libpng-dev libgl1-mesa-dri fonts-lato fonts-dejavu-core \
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libx11-dev \
  xvfb xauth g++-mingw-w64-x86-64-posix groff-base python3 emscripten
rm -f "$out"/tremavolk-invite_*.deb "$out"/tremavolk-invite-*-win64.zip "$out/invite.html" \
  "$out/screenshot.png" "$out/SHA256SUMS"
builds=$root/build-release
mkdir -p "$builds"
# step COMMAND...: runs a build step, its output kept in a log shown only when it fails.
step() {
  "$@" >"$builds/step.log" 2>&1 || { cat "$builds/step.log" >&2; exit 1; }
}

echo "the Debian package"
step ./tools/build_deb.sh "$out"

echo "the Windows archive"
step cmake -S . -B "$builds/win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
step cmake --build "$builds/win" -j"$jobs" --target windows_archive
cp "$builds/win/tremavolk-invite-$version-win64.zip" "$out/"

echo "the web page"
# Debian's emcc finds its JavaScript packages (acorn) only on this path.
export NODE_PATH=/usr/share/nodejs
step emcmake cmake -S . -B "$builds/web" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
step cmake --build "$builds/web" -j"$jobs"
cp "$builds/web/invite.html" "$out/"

echo "the screenshot"
step cmake -S . -B "$builds/native" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
step cmake --build "$builds/native" -j"$jobs" --target invite-capture
work=$(mktemp -d)
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "no X server could be started for the screenshot" >&2; exit 1; }
# Two minutes in: the green knots that the metainfo's screenshot describes.
DISPLAY=":$(cat "$work/display")" LIBGL_ALWAYS_SOFTWARE=1 \
  "$builds/native/invite-capture" --out "$work/shot" --at 120 >/dev/null 2>"$work/err" ||
  { cat "$work/err" >&2; exit 1; }
cp "$work/shot/frame_120000.png" "$out/screenshot.png"

(cd "$out" && sha256sum tremavolk-invite_"$version"_*.deb "tremavolk-invite-$version-win64.zip" \
  invite.html screenshot.png >SHA256SUMS)
echo "release $version in $out:"
(cd "$out" && ls -l --time-style=+ | tail -n +2 | awk '{print "  " $NF " (" $5 " bytes)"}')
