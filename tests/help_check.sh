#!/usr/bin/env bash
# --help and --version as GNU tools print them: help2man turns --help into a page with
# every option the parser knows, each with its argument, and one item per exit status;
# --version names the program, its version, the copyright holder and the licence of the
# LICENSE file; either one into a full device says so on standard error and ends with 101.
# A cross build's program runs under the emulator given after SOURCE_DIR: through a
# script named kestravo, so that help2man can start it too.
# Usage: help_check.sh PROGRAM SOURCE_DIR [EMULATOR...]
set -u
program=$1
source_dir=$2
shift 2
scratch=$(mktemp -d -t kestravo-help-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
if [ $# -gt 0 ]; then
  mkdir "$scratch/emulated"
  printf '#!/bin/sh\nexec %s %q "$@"\n' "$(printf '%q ' "$@")" "$(readlink -f "$program")" > "$scratch/emulated/kestravo"
  chmod +x "$scratch/emulated/kestravo"
  program=$scratch/emulated/kestravo
fi
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The full device first: it needs nothing installed.
for option in --help --version; do
  "$program" "$option" >/dev/full 2>"$scratch/errors"
  status=$?
  [ $status -eq 101 ] || fail "$option >/dev/full ended with status $status, not 101"
  grep -qx 'kestravo: write error: No space left on device' "$scratch/errors" ||
    fail "$option >/dev/full said on standard error: $(cat "$scratch/errors")"
done

"$program" --version >"$scratch/version" || fail "--version ended with status $?"
version=$(sed -n 's/^project(kestravo VERSION \([^ ]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
[ "$(sed -n 1p "$scratch/version")" = "kestravo $version" ] || fail "--version line 1 is not 'kestravo $version'"
holder=$(sed -n 's/^Copyright (c) \(.*\)$/\1/p' "$source_dir/LICENSE")
[ -n "$holder" ] || fail "LICENSE has no 'Copyright (c) YEAR HOLDER' line"
grep -qx "Copyright (C) $holder." "$scratch/version" || fail "--version does not say 'Copyright (C) $holder.'"
head -n 1 "$source_dir/LICENSE" | grep -qx 'MIT License' || fail "LICENSE does not start with 'MIT License'"
grep -q '^License MIT: <https://' "$scratch/version" || fail "--version names no MIT licence"

if ! command -v help2man >/dev/null; then
  echo "SKIP: help2man is not installed; the --help layout was not checked"
  [ $failed -eq 0 ] && exit 77 || exit 1
fi
help2man --no-info --output="$scratch/kestravo.1" "$program" || { echo "FAIL: help2man failed"; exit 1; }
# Each item of the page: the line after every .TP, with groff's escapes taken out.
sed -n '/^\.TP$/{n;p}' "$scratch/kestravo.1" | sed -e 's/\\f[BIRP]//g' -e 's/\\[,/]//g' -e 's/\\-/-/g' >"$scratch/items"

# Every long option of the parser, with the argument it takes: "--name=ARG" for a
# required one, "--name[=ARG]" for an optional one, as its own item.
options=$(sed -n 's/^ *{"\([a-z-]*\)", \([a-z_]*\), .*/\1 \2/p' "$source_dir/app/options.cpp")
[ -n "$options" ] || fail "no long options found in app/options.cpp"
while read -r name kind; do
  case $kind in
    no_argument) pattern="(-., )?--$name" ;;
    required_argument) pattern="(-., )?--$name=[A-Z-]+" ;;
    optional_argument) pattern="--$name\[=[A-Z-]+\]" ;;
    *) fail "option --$name takes '$kind'"; continue ;;
  esac
  grep -qxE -- "$pattern" "$scratch/items" || fail "no help2man item for --$name ($kind): want /$pattern/"
done <<<"$options"

# One item per exit status, the same statuses as the manual page's EXIT STATUS section.
statuses=$(sed -n '/^\.SH "*EXIT STATUS"*/,/^\.SH/{/^\.TP/{n;p}}' "$source_dir/man/kestravo.1.in" |
           sed -e 's/^\.BR* //' -e 's/"//g' | grep -oE '^[0-9]+( *, *[0-9]+)*' | tr -d ' ' | tr ',' '\n')
[ -n "$statuses" ] || fail "no statuses found in the manual page's EXIT STATUS section"
for status in $statuses; do
  grep -qE "^$status +[a-z]" "$scratch/items" ||
    grep -qE "^$status\$" "$scratch/items" || fail "no help2man item of its own for exit status $status"
done

[ $failed -eq 0 ] && echo "help and version checked"
exit $failed
