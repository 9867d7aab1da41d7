#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, drawing tests under a private Xvfb,
# end-to-end runs of the real show, then the sanitizer builds and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc)

./tools/ensure_packages.sh g++ cmake make pkg-config libsdl2-dev libpulse-dev libgl-dev libglu1-mesa-dev \
  libfreetype-dev libfontconfig-dev libpng-dev libgl1-mesa-dri fonts-lato fonts-dejavu-core \
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev \
  libgtest-dev clang libclang-rt-14-dev \
  xvfb xauth xfonts-base xdotool x11-utils x11-xserver-utils libx11-dev python3 procps
# The desktop tests: Weston with its Xwayland, openbox, zenity (the question boxes where SDL
# cannot draw its own), libdecor's plugin (the title bar on Wayland), PIL for the screenshots.
./tools/ensure_packages.sh weston xwayland openbox zenity libdecor-0-plugin-1-cairo python3-pil \
  imagemagick

# Every C and C++ file as .clang-format lays it out (Debian's clang-format).
./tools/ensure_packages.sh clang-format
./tools/check_format.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

# The drawing tests' X server is a CTest fixture; the end-to-end tests start their own.
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600)

# ---- the Debian package: built by dpkg-buildpackage from a clean copy of the tree, unpacked into
# a root of its own and checked there (lintian, desktop-file-validate, appstreamcli validate, man)
./tools/ensure_packages.sh dpkg-dev debhelper fakeroot lintian desktop-file-utils appstream man-db
tests/package/installed_package.sh

# The logic tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DINVITE_SANITIZE=address,undefined \
  -DINVITE_LOGIC_ONLY=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" -L unit --timeout 600)

# The mixing thread's start/stop handshake under ThreadSanitizer.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DINVITE_SANITIZE=thread \
  -DINVITE_LOGIC_ONLY=ON >/dev/null
cmake --build build-tsan -j"$jobs"
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure --no-tests=error -L tsan --timeout 600)

# A short, bounded fuzzing run of loader plus playback.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DINVITE_FUZZ=ON \
  -DINVITE_LOGIC_ONLY=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_xm
mkdir -p build-fuzz/corpus
./build-fuzz/tests/fuzz/fuzz_xm -max_total_time=60 -rss_limit_mb=2048 -timeout=10 \
  build-fuzz/corpus "$root/tests/fuzz/seeds" >build-fuzz/fuzz.log 2>&1 ||
  { tail -50 build-fuzz/fuzz.log; exit 1; }
tail -3 build-fuzz/fuzz.log

# ---- the native Windows build: cross-compiled with MinGW-w64, its tests run under Wine --------
./tools/ensure_packages.sh g++-mingw-w64-x86-64-posix wine wine64 pulseaudio pulseaudio-utils \
  groff-base unzip
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-win -j"$jobs"
(cd build-win && ctest --output-on-failure -j"$jobs" -L win --timeout 600)

# ---- the web page: Debian's emscripten builds it; its tests run in Chromium, Firefox ESR and
# WebKitGTK (MiniBrowser with WebKitWebDriver) ---------------------------------------------------
./tools/ensure_packages.sh emscripten chromium chromium-driver python3-selenium python3-pil \
  python3-numpy firefox-esr webkit2gtk-driver pulseaudio
# Debian's emcc finds its JavaScript packages (acorn) only on this path.
NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
  -DINVITE_NATIVE_BUILD="$root/build" >/dev/null
NODE_PATH=/usr/share/nodejs cmake --build build-web -j"$jobs"
(cd build-web && ctest --output-on-failure -j"$jobs" -L web --timeout 600)

echo "all tests passed"
