#!/usr/bin/env bash
# The README's line that gives a list edited on Unix (LF line ends) its CR LF line ends
# back, run exactly as the README writes it: on a list before any run, on one that a run
# has already rewritten as one long entry, on a list with mixed line ends, and with
# SCREENS.PCK in place of SCREENS.LST on a schedule. The result must rotate through every
# screen with no empty entry. The manual page must give the same line.
# Usage: lf_list_recipe.sh KESTRAVO README MANPAGE [EMULATOR...]
set -euo pipefail
program=$(readlink -f "$1") readme=$2 manpage=$3
shift 3
emulator=("$@")  # a cross build's program runs under its emulator
work=$(mktemp -d -t kestravo-recipe-XXXXXX)
trap 'rm -rf "$work"' EXIT

recipes=$(grep -E '^ +sed -i .* SCREENS\.LST$' "$readme" | sed 's/^ *//')
[ "$(printf '%s\n' "$recipes" | grep -c .)" -eq 1 ] || { echo "the README should give one sed line for SCREENS.LST:"; echo "$recipes"; exit 1; }
recipe=$recipes
echo "recipe: $recipe"

fail() { echo "FAIL: $*"; exit 1; }
expect_bytes() { # file expected-printf-format label
  printf "$2" > "$work/expected"
  cmp -s "$1" "$work/expected" || { echo "got:"; od -c "$1"; fail "$3"; }
}
rotate() { # directory: one run, which must install screen $2
  (cd "$1" && "${emulator[@]}" "$program" -q "$1/WELCOME.ANS") || fail "run in $1 ended with status $?"
  cmp -s "$1/WELCOME.ANS" "$1/$2" || fail "the run did not install $2"
}
fresh() { # directory with three screens and the list given as printf format
  rm -rf "$1"; mkdir "$1"
  for screen in MAIN NIGHT SYSOP; do echo "$screen screen" > "$1/$screen.ANS"; done
  printf "$2" > "$1/SCREENS.LST"
}

# Before any run.
fresh "$work/before" 'MAIN.ANS\nNIGHT.ANS\nSYSOP.ANS\n'
(cd "$work/before" && eval "$recipe")
expect_bytes "$work/before/SCREENS.LST" 'MAIN.ANS\r\nNIGHT.ANS\r\nSYSOP.ANS\r\n' "before a run"
for screen in NIGHT SYSOP MAIN NIGHT; do rotate "$work/before" "$screen.ANS"; done

# After a run: the list was read as one entry, marked, and written back with CR LF.
fresh "$work/after" 'MAIN.ANS\nNIGHT.ANS\nSYSOP.ANS\n'
status=0
(cd "$work/after" && "${emulator[@]}" "$program" -q "$work/after/WELCOME.ANS" 2>/dev/null) || status=$?
[ $status -eq 2 ] || fail "a run on the LF-only list ended with $status, not 2"
expect_bytes "$work/after/SCREENS.LST" '\020MAIN.ANS\nNIGHT.ANS\nSYSOP.ANS\n\r\n' "the run's rewrite"
(cd "$work/after" && eval "$recipe")
expect_bytes "$work/after/SCREENS.LST" '\020MAIN.ANS\r\nNIGHT.ANS\r\nSYSOP.ANS\r\n' "after a run"
for screen in NIGHT SYSOP MAIN NIGHT; do rotate "$work/after" "$screen.ANS"; done

# Mixed line ends, blank lines and no line end at the end.
fresh "$work/mixed" 'MAIN.ANS\r\n\nNIGHT.ANS\n\r\nSYSOP.ANS'
(cd "$work/mixed" && eval "$recipe")
for screen in NIGHT SYSOP MAIN; do rotate "$work/mixed" "$screen.ANS"; done

# A schedule: LF-only it never matches; after the line it chooses its list.
fresh "$work/schedule" 'MAIN.ANS\r\nNIGHT.ANS\r\n'
printf '1-1 HOLIDAY.LST 12-31\n' > "$work/schedule/SCREENS.PCK"
printf 'MAIN.ANS\r\nSYSOP.ANS\r\n' > "$work/schedule/HOLIDAY.LST"
(cd "$work/schedule" && "${emulator[@]}" "$program" "$work/schedule/WELCOME.ANS") | grep -q 'Specified file' &&
  fail "an LF-only schedule matched"
(cd "$work/schedule" && eval "${recipe/SCREENS.LST/SCREENS.PCK}")
expect_bytes "$work/schedule/SCREENS.PCK" '1-1 HOLIDAY.LST 12-31\r\n' "the schedule"
(cd "$work/schedule" && "${emulator[@]}" "$program" "$work/schedule/WELCOME.ANS") | grep -q 'Specified file      \[HOLIDAY.LST\]' ||
  fail "the fixed schedule did not choose HOLIDAY.LST"

# The manual page gives the same line.
if command -v groff >/dev/null; then
  groff -man -Tascii -P-cbou "$manpage" 2>/dev/null | grep -qF -- "$recipe" ||
    fail "the manual page does not give the line: $recipe"
else
  echo "note: groff is not installed; the manual page's line was not compared"
fi
echo "the recipe gives CR LF lists before and after a run"
