#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not there yet.
# apt's lists are refreshed once, and only when something is missing, so a warm run stays fast.
# Two of these scripts running at once take turns (apt allows one installer at a time).
set -euo pipefail
missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
missing=($(missing_packages "$@"))
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if command -v flock >/dev/null; then
  exec 9>"${TMPDIR:-/tmp}/invite-ensure-packages.lock"
  flock 9
  missing=($(missing_packages "$@"))
  [ ${#missing[@]} -eq 0 ] && exit 0
fi
echo "installing: ${missing[*]}"
wait_lock=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${wait_lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_lock[@]}" install -y -qq \
  --no-install-recommends "${missing[@]}"
