# The build-time glyph-table tool, configured as a developer configures a build under
# AddressSanitizer (-fsanitize=address in CMAKE_CXX_FLAGS), builds, runs with its leak checks
# on, and writes the same table as the build's own tool: a sanitizer build of the tree does
# not stop at it.
. "$(dirname "$0")/lib.sh"
cmake -S "$SOURCE/tools/glyph_table" -B "$WORK/tool" -DCMAKE_CXX_FLAGS=-fsanitize=address \
  >"$WORK/configure.log" 2>&1 || fail "configure: $(tail -n 5 "$WORK/configure.log")"
cmake --build "$WORK/tool" -j4 >"$WORK/build.log" 2>&1 || fail "build: $(tail -n 5 "$WORK/build.log")"
ASAN_OPTIONS=detect_leaks=1 "$WORK/tool/make-glyph-table" "Arial Black" "$WORK/table.cpp" \
  >"$WORK/run.log" 2>&1 || fail "the tool failed: $(head -n 20 "$WORK/run.log")"
cmp -s "$WORK/table.cpp" "$BUILD/generated/glyph_table.cpp" ||
  fail "the sanitizer build's table differs from the build's own"
