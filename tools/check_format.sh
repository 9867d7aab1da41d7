#!/usr/bin/env bash
# Fails when a C or C++ file of the repository differs from what clang-format makes of it
# (.clang-format at the root), and names the files. With --fix it formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
# The files git tracks and the new ones it does not ignore, so a file is checked before it is
# committed.
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.c' '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
drifted=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || drifted+=("$f")
done
if [ ${#drifted[@]} -gt 0 ]; then
  echo "check_format.sh: these files differ from .clang-format (tools/check_format.sh --fix):" >&2
  printf '  %s\n' "${drifted[@]}" >&2
  exit 1
fi
echo "formatting: ${#files[@]} files as .clang-format lays them out"
