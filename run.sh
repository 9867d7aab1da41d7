#!/usr/bin/env bash
# Builds the show and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/ensure_packages.sh g++ cmake make pkg-config libsdl2-dev libgl-dev libglu1-mesa-dev \
  libfreetype-dev libfontconfig-dev libpng-dev libgl1-mesa-dri fonts-lato fonts-dejavu-core
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target invite -j"$(nproc)"
exec ./build/invite
