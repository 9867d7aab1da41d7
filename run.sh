#!/usr/bin/env bash
# Builds the show and starts it.
set -euo pipefail
cd "$(dirname "$0")"
# xfonts-base: the X server's core fonts, without which SDL cannot show its question boxes on
# X11; zenity asks them where SDL cannot (a Wayland session); libdecor's plugin draws the
# window's title bar and close button on Wayland.
./tools/ensure_packages.sh g++ cmake make pkg-config libsdl2-dev libpulse-dev libgl-dev libglu1-mesa-dev \
  libfreetype-dev libfontconfig-dev libpng-dev libgl1-mesa-dri fonts-lato fonts-dejavu-core \
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev xfonts-base zenity \
  libdecor-0-plugin-1-cairo
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The show and its tools (the capture tool, the module renderer, the asset generators).
cmake --build build -j"$(nproc)" --target invite invite-capture xmrender make_pictures make_module
exec ./build/invite
