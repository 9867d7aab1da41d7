#!/usr/bin/env bash
# How far the music heard lies from the picture shown, over the whole show, measured at a sound
# server of its own (tests/sync): one line per platform,
#   sync PLATFORM: start S ms, worst W ms, spread D ms over N points
# for the native show (linux), and where their builds are there, the Windows build under Wine
# (wine) and the page in each browser engine (chromium, firefox, webkit). A benchmark: it prints
# figures and never fails on them.
# Usage: bench/sync/bench_sync.sh [BUILD [BUILD_WIN [BUILD_WEB]]] (default build, build-win and
# build-web)
set -uo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$source/build}" && pwd)
build_win=$(cd "${2:-$source/build-win}" 2>/dev/null && pwd)
build_web=$(cd "${3:-$source/build-web}" 2>/dev/null && pwd)
bash "$source/tests/sync/measure_linux.sh" "$build" "$source" | grep -E '^(sync|SKIP)'
if [ -n "$build_win" ] && [ -f "$build_win/invite.exe" ]; then
  bash "$source/tests/sync/measure_wine.sh" "$build_win" "$source" "$build_win/tests/win/host" \
    "$build/tests/sync" | grep -E '^(sync|SKIP)'
fi
if [ -n "$build_web" ] && [ -f "$build_web/invite.html" ]; then
  /usr/bin/python3 "$source/bench/web/bench_sync.py" "$build_web" "$build" | grep -E '^(sync|SKIP)'
fi
