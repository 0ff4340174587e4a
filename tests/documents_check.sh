#!/usr/bin/env bash
# The README, the manual page and the code say one thing each. The manual page is the
# reference: every failure location of support/checked_io.h is in its table, every DOS
# code of support/dos_error.h has its exit status, every long option of the parser is
# described. The README is what a sysop reads first: it opens with the Quick start, one
# fenced block of exactly two commands (one rotation of the example, then every test),
# and leaves the reference tables to the manual page, so that no second copy of them can
# drift from the first.
# Usage: documents_check.sh SOURCE_DIR
set -u
source_dir=$1
readme=$source_dir/README.md
page=$source_dir/man/kestravo.1.in
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The manual page's location tables: "0010 0011 0012<TAB>..." rows between .TS and .TE.
table=$(sed -n '/^\.TS$/,/^\.TE$/p' "$page" | cut -f1)
locations=$(sed -n 's/^ *k[A-Za-z]* = 0x\([0-9A-Fa-f]\{4\}\),.*/\1/p' "$source_dir/support/checked_io.h" | sort -u)
[ -n "$locations" ] || fail "no locations found in support/checked_io.h"
for location in $locations; do
  [ "$location" = 0000 ] && ! grep -qw 0000 <<<"$table" && continue  # kNone of the operations
  grep -qw "$location" <<<"$table" || fail "location $location is not in the manual page's tables"
done

statuses=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH/{/^\.TP/{n;p}}' "$page" | sed -e 's/^\.BR* //' -e 's/"//g' |
           grep -oE '^[0-9]+( *, *[0-9]+)*' | tr -d ' ' | tr ',' '\n')
for code in $(sed -n 's/^ *k[A-Za-z]* = \([0-9]*\),.*/\1/p' "$source_dir/support/dos_error.h"); do
  grep -qx "$code" <<<"$statuses" || fail "DOS code $code has no exit status in the manual page"
done

options=$(sed -n 's/^ *{"\([a-z-]*\)", [a-z_]*, .*/\1/p' "$source_dir/app/options.cpp")
[ -n "$options" ] || fail "no long options found in app/options.cpp"
for name in $options; do
  sed -n '/^\.SH OPTIONS/,/^\.SH/p' "$page" | grep -q -- "\\\\-\\\\-$name" ||
    fail "option --$name is not described under OPTIONS in the manual page"
done

# The README's first fenced block is the Quick start, and it holds two commands.
first_heading=$(grep -m1 '^## ' "$readme")
[ "$first_heading" = "## Quick start" ] || fail "the README's first section is '$first_heading', not '## Quick start'"
block=$(awk '/^```/{n++; next} n==1' "$readme")
[ "$(grep -c . <<<"$block")" -eq 2 ] || fail "the Quick start block holds $(grep -c . <<<"$block") lines, not two commands"
sed -n 1p <<<"$block" | grep -q 'build/example && \.\./kestravo ' || fail "the first command does not rotate the example"
sed -n 2p <<<"$block" | grep -q 'ctest --test-dir build' || fail "the second command does not run the tests"
# No reference table in the README: no failure location and no exit-status table.
grep -nE '`000[0-4]`|^\| *(status|file|operation) *\|' "$readme" && fail "the README repeats the manual page's tables"

[ $failed -eq 0 ] && echo "the README, the manual page and the code agree"
exit $failed
