# The shader warm-up: while the show runs, a copy of it at the lowest priority draws every
# scene ahead of it in a window that is never mapped, and fills the driver's shader cache with
# everything the whole show compiles (what a capture of the whole show leaves in a fresh
# cache); the copy ends by itself, leaves a note that the cache is filled, draws nothing when
# a later show finds that note, and goes when the show is killed. The note is never written
# through a link planted in its way; a note that is a FIFO or a link to an endless file is no
# note (the copy neither waits nor reads without end); and a cache emptied since counts as
# gone.
. "$(dirname "$0")/lib.sh"
start_xvfb
WARM_UP_TITLE="Tremavolk Invite! warm-up"

# The copy: the child of the show at nice 19 (the question boxes' helpers run at 0).
copy_of() { ps -o pid=,ni= --ppid "$1" 2>/dev/null | awk '$2 == 19 { print $1; exit }' || true; }
show_pid() { pgrep -P "$APP_PID" -x invite | head -n 1; }
# Fails when the warm-up's window is there and mapped.
check_unmapped() {
  local state
  state=$(timeout 5 xwininfo -name "$WARM_UP_TITLE" 2>/dev/null | awk '/Map State:/ { print $3 }') || true
  [ -z "$state" ] || [ "$state" = IsUnMapped ] || fail "the warm-up's window is $state"
}
# Whether the copy still runs (the show reaps it as soon as it ends).
copy_running() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null && [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" != Z ]; }
# On a machine busy with other tests the lowest priority could starve the copy: the test lifts
# it (every thread) while it waits for it.
lift() { for t in /proc/"$1"/task/*; do renice -n 0 -p "${t##*/}" >/dev/null 2>&1 || true; done; }
# Waits up to 120 s for the copy $1 to end, running the check $2 at every look.
wait_for_copy() {
  for i in $(seq 1200); do
    "$2"
    lift "$1"
    copy_running "$1" || return 0
    sleep 0.1
  done
  return 1
}
# Starts the show with both questions answered; sets id, pid and copy ($1 names the show; with
# a third argument the copy may already have ended and gone). The copy starts before the first
# question and may be done in two seconds: it is looked for while that question is up.
start_show_with_copy() {
  start_app timeout -s KILL 300 "$BUILD/invite"
  find_window "FullScreen?" 20 >/dev/null || fail "no window \"FullScreen?\" appeared"
  pid=$(show_pid)
  copy=$(copy_of "$pid")
  [ -n "$copy" ] || [ $# -gt 2 ] || fail "no copy at nice 19 beside $2"
  answer "FullScreen?" Escape
  answer "Music?" Escape
  id=$(find_window "$TITLE" 40) || fail "$1 window did not appear"
}

# What the whole show compiles, drawn by the capture tool (which starts no copy).
mkdir -p "$WORK/frames"
MESA_SHADER_CACHE_DIR="$WORK/whole" "$BUILD/invite-capture" --out "$WORK/frames" --fps 2 --all \
  >/dev/null 2>"$WORK/capture-err" || fail "the capture failed: $(head -c 300 "$WORK/capture-err")"
(cd "$WORK/whole" && find . -type f | sort) >"$WORK/whole.list"
[ -s "$WORK/whole.list" ] || fail "the driver keeps no shader cache here: nothing to check"

export MESA_SHADER_CACHE_DIR="$WORK/cache"
# A link planted at the note's temporary name, to a file of someone else's.
mkdir -p "$WORK/cache"
echo "someone else's" >"$WORK/victim"
ln -s "$WORK/victim" "$WORK/cache/tremavolk-invite-warm-up.partial"
start_show_with_copy "the show's" "the show"
# Until the copy is done: its window, whenever it is there, stays unmapped.
wait_for_copy "$copy" check_unmapped || fail "the copy was still drawing after 120 s"
press "$id" space
wait_app 10
[ "$RC" = 0 ] || fail "exit code $RC after the key, expected 0"
(cd "$WORK/cache" && find . -type f | sort) >"$WORK/cache.list"
missing=$(comm -23 "$WORK/whole.list" "$WORK/cache.list" | wc -l)
[ "$missing" = 0 ] || fail "$missing of $(wc -l <"$WORK/whole.list") shaders of the whole show are not in the cache"
echo "ok: the copy drew unseen and left all $(wc -l <"$WORK/whole.list") of the show's shaders"

# Its note beside the cache: the driver, its version and the program's file.
STAMP="$WORK/cache/tremavolk-invite-warm-up"
[ -f "$STAMP" ] || fail "the copy left no note that the cache is filled"
head -n 1 "$STAMP" | grep -q llvmpipe || fail "the note does not name the driver: $(head -c 200 "$STAMP")"
[ "$(wc -l <"$STAMP")" = 4 ] || fail "the note is not four lines: $(head -c 200 "$STAMP")"
[ "$(sed -n 4p "$STAMP")" -gt 0 ] || fail "the note counts no entries of the cache: $(sed -n 4p "$STAMP")"
[ ! -L "$STAMP" ] || fail "the note is a link: $(readlink "$STAMP")"
[ "$(cat "$WORK/victim")" = "someone else's" ] || fail "the note was written through the planted link"
[ ! -e "$WORK/cache/tremavolk-invite-warm-up.partial" ] || fail "the note's temporary was left"

# The next show on the same cache: its copy finds the note and draws nothing (the note, which
# a copy that draws writes again at its end, stays as it was), and ends by itself.
stamped=$(stat -c %y "$STAMP"; sha1sum <"$STAMP")
sleep 1.1
start_show_with_copy "the second show's" "the second show" may-have-ended
wait_for_copy "$copy" true || fail "the second copy was still running after 120 s"
sleep 0.5
! ps -o stat= --ppid "$pid" | grep -q '^Z' || fail "the second copy ended and was left unreaped"
press "$id" space
wait_app 10
[ "$RC" = 0 ] || fail "exit code $RC after the key in the second show, expected 0"
[ "$(stat -c %y "$STAMP"; sha1sum <"$STAMP")" = "$stamped" ] ||
  fail "the second copy wrote its note again: it drew the show a second time"
echo "ok: on a filled cache the next copy drew nothing"

# What a copy makes of a note in the way (it draws, and a note of its own takes the place) and
# of a cache emptied since the note was written (it draws again).
for case in fifo zero emptied; do
  case $case in
  fifo) rm -f "$STAMP" && mkfifo "$STAMP" ;;
  zero) rm -f "$STAMP" && ln -s /dev/zero "$STAMP" ;;
  emptied) rm -rf "$WORK/cache/mesa_shader_cache"/* ;;
  esac
  start_show_with_copy "the $case show's" "the $case show"
  wait_for_copy "$copy" true || fail "$case: the copy was still running after 120 s"
  press "$id" space
  wait_app 10
  [ "$RC" = 0 ] || fail "$case: exit code $RC after the key, expected 0"
  [ -f "$STAMP" ] && [ ! -L "$STAMP" ] || fail "$case: the copy left no note of its own"
  [ "$(stat -c %y "$STAMP"; sha1sum <"$STAMP")" != "$stamped" ] ||
    fail "$case: the copy drew nothing"
  stamped=$(stat -c %y "$STAMP"; sha1sum <"$STAMP")
done
echo "ok: a FIFO or an endless file as the note, and an emptied cache, make the copy draw"

# Killed with the show: the copy goes too.
export MESA_SHADER_CACHE_DIR="$WORK/cache2"
start_show_with_copy "the show's" "the killed show"
kill -KILL "$pid"
wait_app 10
for i in $(seq 50); do
  copy_running "$copy" || break
  sleep 0.1
done
! copy_running "$copy" || fail "the copy outlived the killed show"
echo "ok: the copy went with the killed show"
