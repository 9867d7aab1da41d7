# The shader warm-up: while the show runs, a copy of it at the lowest priority draws every
# scene ahead of it in a window that is never mapped, and fills the driver's shader cache with
# everything the whole show compiles (what a capture of the whole show leaves in a fresh
# cache); the copy ends by itself, and goes when the show is killed.
. "$(dirname "$0")/lib.sh"
start_xvfb
WARM_UP_TITLE="Tremavolk Invite! warm-up"

# The copy: the child of the show at nice 19 (the question boxes' helpers run at 0).
copy_of() { ps -o pid=,ni= --ppid "$1" 2>/dev/null | awk '$2 == 19 { print $1; exit }'; }
show_pid() { pgrep -P "$APP_PID" -x invite | head -n 1; }
# Fails when the warm-up's window is there and mapped.
check_unmapped() {
  local state
  state=$(timeout 5 xwininfo -name "$WARM_UP_TITLE" 2>/dev/null | awk '/Map State:/ { print $3 }') || true
  [ -z "$state" ] || [ "$state" = IsUnMapped ] || fail "the warm-up's window is $state"
}

# What the whole show compiles, drawn by the capture tool (which starts no copy).
mkdir -p "$WORK/frames"
MESA_SHADER_CACHE_DIR="$WORK/whole" "$BUILD/invite-capture" --out "$WORK/frames" --fps 2 --all \
  >/dev/null 2>"$WORK/capture-err" || fail "the capture failed: $(head -c 300 "$WORK/capture-err")"
(cd "$WORK/whole" && find . -type f | sort) >"$WORK/whole.list"
[ -s "$WORK/whole.list" ] || fail "the driver keeps no shader cache here: nothing to check"

export MESA_SHADER_CACHE_DIR="$WORK/cache"
start_app timeout -s KILL 300 "$BUILD/invite"
answer "FullScreen?" Escape
answer "Music?" Escape
id=$(find_window "$TITLE" 20) || fail "the show's window did not appear"
pid=$(show_pid)
copy=$(copy_of "$pid")
[ -n "$copy" ] || fail "no copy at nice 19 beside the show"
# Until the copy is done: its window, whenever it is there, stays unmapped. On a machine busy
# with other tests the lowest priority could starve it: the test lifts it (every thread).
lift() { for t in /proc/"$1"/task/*; do renice -n 0 -p "${t##*/}" >/dev/null 2>&1 || true; done; }
for i in $(seq 1200); do
  check_unmapped
  lift "$copy"
  kill -0 "$copy" 2>/dev/null && [ "$(ps -o stat= -p "$copy" | cut -c1)" != Z ] || break
  sleep 0.1
done
[ "$(ps -o stat= -p "$copy" 2>/dev/null | cut -c1)" = Z ] || ! kill -0 "$copy" 2>/dev/null ||
  fail "the copy was still drawing after 120 s"
press "$id" space
wait_app 10
[ "$RC" = 0 ] || fail "exit code $RC after the key, expected 0"
(cd "$WORK/cache" && find . -type f | sort) >"$WORK/cache.list"
missing=$(comm -23 "$WORK/whole.list" "$WORK/cache.list" | wc -l)
[ "$missing" = 0 ] || fail "$missing of $(wc -l <"$WORK/whole.list") shaders of the whole show are not in the cache"
echo "ok: the copy drew unseen and left all $(wc -l <"$WORK/whole.list") of the show's shaders"

# Killed with the show: the copy goes too.
export MESA_SHADER_CACHE_DIR="$WORK/cache2"
start_app timeout -s KILL 300 "$BUILD/invite"
answer "FullScreen?" Escape
answer "Music?" Escape
find_window "$TITLE" 20 >/dev/null || fail "the show's window did not appear"
pid=$(show_pid)
copy=$(copy_of "$pid")
[ -n "$copy" ] || fail "no copy at nice 19 beside the second show"
kill -KILL "$pid"
wait_app 10
for i in $(seq 50); do
  kill -0 "$copy" 2>/dev/null && [ "$(ps -o stat= -p "$copy" | cut -c1)" != Z ] || break
  sleep 0.1
done
! kill -0 "$copy" 2>/dev/null || [ "$(ps -o stat= -p "$copy" | cut -c1)" = Z ] ||
  fail "the copy outlived the killed show"
echo "ok: the copy went with the killed show"
