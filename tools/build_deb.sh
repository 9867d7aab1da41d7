#!/usr/bin/env bash
# tools/build_deb.sh OUT_DIR: builds the Debian package (dpkg-buildpackage -us -uc -b) from a
# clean copy of the source tree, so that the build sees only the project's own files (nothing
# beside the tree, no build folder), and puts the .deb into OUT_DIR. It installs the package
# build's tools and the build dependencies that debian/control names, as the other scripts do.
set -euo pipefail
out=${1:?usage: tools/build_deb.sh OUT_DIR}
mkdir -p "$out"
out=$(cd "$out" && pwd) # as given, from where the script was started
cd "$(dirname "$0")/.."
root=$(pwd)

./tools/ensure_packages.sh dpkg-dev debhelper fakeroot
# The build dependencies, from debian/control (a version bound is not needed here: debhelper
# 13 is what the package tools above install).
mapfile -t depends < <(sed -n '/^Build-Depends:/,/^[^ ]/p' debian/control | sed '1s/^Build-Depends://' |
  grep -v '^[A-Z]' | tr ',' '\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | grep -v '^$' |
  grep -v '^debhelper-compat')
./tools/ensure_packages.sh "${depends[@]}"

version=$(dpkg-parsechangelog -S Version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src="$work/tremavolk-invite-$version"
mkdir -p "$src"
# The files git knows of (committed or not yet), as they are in the working tree; a tree that
# is not a git checkout is copied whole but for its build folders.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _) |
    tar -C "$root" --null -T - -cf - | tar -C "$src" -xf -
else
  tar -C "$root" --exclude='./build' --exclude='./build-*' -cf - . | tar -C "$src" -xf -
fi
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
# Without a network where the system lets us take it away: the build must not need one.
offline=()
if unshare -n true 2>/dev/null; then offline=(unshare -n); fi
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
  "${offline[@]}" dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) || {
  tail -40 "$work/build.log"
  echo "the package did not build" >&2
  exit 1
}
deb=$(ls "$work"/tremavolk-invite_"$version"_*.deb)
cp "$deb" "$out/"
echo "$out/$(basename "$deb")"
