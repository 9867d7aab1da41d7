#!/bin/bash
# A long fuzzing run of loader plus playback, far past the short run of the test script:
#
#   tools/fuzz_long.sh [EXECUTIONS]      (default 10,000,000)
#
# Builds the libFuzzer target as the test script does (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz/), runs it in four jobs on four workers from the
# seed modules, and prints the executions done and every input that failed (kept in
# build-fuzz/fuzz-long/crashes/). Not part of the tests: it takes the better part of an hour.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
total=${1:-10000000}
case "$total" in
'' | *[!0-9]*)
  echo "usage: tools/fuzz_long.sh [EXECUTIONS]" >&2
  exit 2
  ;;
esac
jobs=4
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DINVITE_FUZZ=ON \
  -DINVITE_LOGIC_ONLY=ON >/dev/null
cmake --build "$build" -j"$jobs" --target fuzz_xm >/dev/null
work="$build/fuzz-long"
mkdir -p "$work/corpus" "$work/crashes"
rm -f "$work"/fuzz-*.log
cd "$work"
started=$(date +%s)
# Each job stops at its share of the executions, or at its first failure; another job then
# takes its place until all have run.
"$build/tests/fuzz/fuzz_xm" -runs=$(((total + jobs - 1) / jobs)) -jobs="$jobs" -workers="$jobs" \
  -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$work/crashes/" \
  "$work/corpus" "$root/tests/fuzz/seeds" >/dev/null 2>&1 || true
# The executions of a job are the highest "#N" its log reached ("Done N runs" when it ended).
done_runs=0
for log in "$work"/fuzz-*.log; do
  [ -f "$log" ] || continue
  n=$(grep -aoE '^#[0-9]+|Done [0-9]+ runs' "$log" | grep -oE '[0-9]+' | sort -n | tail -1)
  done_runs=$((done_runs + ${n:-0}))
done
echo "fuzz_long: $done_runs executions in $(($(date +%s) - started)) s, corpus of" \
  "$(find "$work/corpus" -type f | wc -l) inputs"
failures=$(find "$work/crashes" -type f | wc -l)
if [ "$failures" -eq 0 ]; then
  echo "fuzz_long: no failures"
else
  echo "fuzz_long: $failures failing inputs:"
  find "$work/crashes" -type f
  grep -ah -A12 'ERROR: \|runtime error\|breaks a promise' "$work"/fuzz-*.log | head -80
fi
