# The real show writes exactly one thing on standard output: the vertices of its three
# Enneper surfaces as they are built, 1,152 triples with two decimals, the first line of two
# triples and every later one of three, the last triple left open. The whole text is checked
# byte for byte against its known digest; the layout checks say what is wrong when it fails.
. "$(dirname "$0")/lib.sh"
start_xvfb
start_app timeout -s KILL 120 "$BUILD/invite"
answer "FullScreen?" Escape
answer "Music?" Escape
end_show 1 "listing"
out="$WORK/out"

first=$(head -n 1 "$out")
[ "$first" = "-7.33 -7.33 0.00 -3.62 -3.62 0.00" ] || fail "first line is \"$first\""
breaks=$(tr -cd '\n' <"$out" | wc -c)
[ "$breaks" -eq 384 ] || fail "$breaks line breaks, expected 384 (128 per surface)"
numbers=$(wc -w <"$out")
[ "$numbers" -eq $((1152 * 3)) ] || fail "$numbers numbers, expected 1,152 triples"
bad=$(awk 'NR > 1 && NF != 9 && !(NR == 385 && NF == 3) { print NR ": " NF " numbers"; exit }' "$out")
[ -z "$bad" ] || fail "line $bad; every line but the first and the open last holds 3 triples"
bad=$(tr ' \n' '\n\n' <"$out" | { grep -vE '^(-?[0-9]+\.[0-9]{2})?$' || true; } | head -n 1)
[ -z "$bad" ] || fail "\"$bad\" is not a number with two decimals"
# The three surfaces share their defaults, so they print the same 384 triples.
tr ' \n' '\n\n' <"$out" | { grep -v '^$' || true; } | paste -d ' ' - - - >"$WORK/triples"
for build in 1 2; do
  cmp -s <(sed -n "1,384p" "$WORK/triples") <(sed -n "$((build * 384 + 1)),$((build * 384 + 384))p" "$WORK/triples") ||
    fail "surface $((build + 1)) printed other vertices than surface 1"
done
[ "$(tail -n 1 "$WORK/triples")" = "9.18 9.18 0.00" ] || fail "the last triple is not 9.18 9.18 0.00"
[ "$(tail -c 15 "$out")" = "9.18 9.18 0.00 " ] || fail "the listing does not end with the open triple"
digest=$(sha256sum <"$out" | cut -d ' ' -f 1)
[ "$digest" = d9c9e6ad4199b7062c6c17f7d7777d8f803b4381d5335d68f6618bf16ebbf618 ] ||
  fail "the listing differs from the expected text (sha256 $digest)"
echo "ok: 1,152 triples, byte for byte"
