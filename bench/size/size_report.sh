#!/usr/bin/env bash
# The sizes of what ships, stripped as shipped: one line "size FILE BYTES" each for the show
# (invite), its module renderer (xmrender), the Windows programs (invite.exe, xmrender.exe),
# the web page (invite.html) and the page gzipped (invite.html.gz, gzip -9), so that a
# regression shows in one command. A benchmark, not a test: it prints and never fails on a
# size.
#
#   bench/size/size_report.sh
#
# Builds what it measures as Release builds: native in build-release/, Windows in build-win/
# and the page in build-web/ (the folders ./test.sh uses for the cross builds), each where its
# compiler is installed; a build that cannot be made is said so and left out.
set -uo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build FOLDER "TARGETS" [CONFIGURE PREFIX...]: configures FOLDER as a Release build (through
# the prefix, such as emcmake, and with the arguments in $extra) and makes the targets.
build() {
  local folder=$1 targets=$2
  shift 2
  { "$@" cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release ${extra:-} &&
    cmake --build "$folder" -j"${JOBS:-8}" --target $targets; } >"$work/$folder.log" 2>&1 && return 0
  echo "$folder: the build failed:" >&2
  tail -n 5 "$work/$folder.log" >&2
  return 1
}

# report NAME FILE STRIP: the file's size after STRIP (or as it is, for "-").
report() {
  local copy="$work/$1"
  if [ "$3" = "-" ]; then cp "$2" "$copy"; else "$3" -o "$copy" "$2"; fi
  echo "size $1 $(stat -c %s "$copy")"
}

if build build-release "invite xmrender"; then
  report invite build-release/invite strip
  report xmrender build-release/xmrender strip
fi
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  if extra=-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake build build-win "invite xmrender"; then
    report invite.exe build-win/invite.exe x86_64-w64-mingw32-strip
    report xmrender.exe build-win/xmrender.exe x86_64-w64-mingw32-strip
  fi
else
  echo "no MinGW-w64 cross compiler: no Windows figures" >&2
fi
if command -v emcmake >/dev/null; then
  export NODE_PATH=/usr/share/nodejs
  if build build-web invite_page emcmake; then
    report invite.html build-web/invite.html -
    gzip -9 -c build-web/invite.html >"$work/invite.html.gz"
    echo "size invite.html.gz $(stat -c %s "$work/invite.html.gz")"
  fi
else
  echo "no emscripten: no web figures" >&2
fi
