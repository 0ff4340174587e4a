#!/usr/bin/env bash
# The yardstick of bench/ratio does the rotation kestravo does: one rotation of each, on
# two copies of one board (a marker on the last entry, so it wraps to the first, and a
# screen with bytes after its Ctrl-Z), leaves the same list and the same welcome screen.
# A floor that did less would make every ratio look better than it is.
# Usage: bench_floor_check.sh SOURCE_DIR KESTRAVO
set -eu
source_dir=$1
kestravo=$2
command -v cc >/dev/null || { echo "no C compiler (cc): skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -Wall -Wextra -Werror -o "$work/floor" "$source_dir/bench/floor.c"
failed=0
for turn in wrap middle; do
  for who in kestravo floor; do
    mkdir -p "$work/$turn-$who"
    if [ "$turn" = wrap ]; then
      printf 'A.ANS\r\nB.ANS\r\n\020C.ANS\r\n' > "$work/$turn-$who/SCREENS.LST"
    else
      printf '\020A.ANS\r\nB.ANS\r\nC.ANS\r\n' > "$work/$turn-$who/SCREENS.LST"
    fi
    for s in A B C; do printf '\033[1;36mscreen %s\r\n\032SAUCE' "$s" > "$work/$turn-$who/$s.ANS"; done
    printf 'old\r\n' > "$work/$turn-$who/WELCOME.ANS"
  done
  (cd "$work/$turn-kestravo" && "$kestravo" "$PWD/WELCOME.ANS" >/dev/null)
  (cd "$work/$turn-floor" && "$work/floor" "$PWD/WELCOME.ANS" >/dev/null)
  for file in SCREENS.LST WELCOME.ANS; do
    cmp -s "$work/$turn-kestravo/$file" "$work/$turn-floor/$file" ||
      { echo "FAIL ($turn): the floor's $file differs from kestravo's"; failed=1; }
  done
  [ "$(ls -A "$work/$turn-floor" | sort | tr '\n' ' ')" = "A.ANS B.ANS C.ANS SCREENS.LST WELCOME.ANS " ] ||
    { echo "FAIL ($turn): the floor left $(ls -A "$work/$turn-floor")"; failed=1; }
done
[ $failed -eq 0 ] && echo "the floor rotates as kestravo does"
exit $failed
