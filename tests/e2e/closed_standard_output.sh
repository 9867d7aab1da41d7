# Started with standard output (or input, or error) closed, the show still runs and ends on a
# key: the display connection must not take a standard descriptor and receive the listing.
. "$(dirname "$0")/lib.sh"
start_xvfb
for closed in ">&-" "<&- >/dev/null" "2>&- >/dev/null"; do
  eval "timeout -s KILL 60 \"\$BUILD/invite\" $closed &"
  APP_PID=$!
  answer "FullScreen?" Escape
  answer "Music?" Escape
  end_show 1 "$closed"
done
echo "ok: closed standard streams"
