#!/usr/bin/env bash
# The README, the manual page and the code say one thing each. The manual page is the
# reference: every failure location of support/checked_io.h is in its table, every DOS
# code of support/dos_error.h has its exit status, every long option of the parser is
# described. The README is what a sysop reads first: it opens with the Quick start, one
# fenced block of exactly two commands (one rotation of the example, then every test),
# and leaves the reference tables to the manual page, so that no second copy of them can
# drift from the first; it is read in one sitting, so it holds 150 lines at most. The
# documents name only files that are in the repository. docs/architecture.md gives the
# size of the file-system interface as it is, the layers as the layering check knows
# them, and names only functions and types that are in the code.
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
# A newcomer's one sitting: what the README does not need moves to the manual page or docs/.
lines=$(wc -l < "$readme")
[ "$lines" -le 150 ] || fail "the README has $lines lines, more than 150"

# Every file or folder of the repository that the README and docs/ name is there, and a
# script they say to run can be run; none of them sends a maintainer outside it.
documents=("$readme" "$source_dir"/docs/*.md)
for named in $(grep -ohE '(^|[^A-Za-z0-9_./$-])(\.ci|app|rotation|inspect|support|tests|bench|docs|man|cmake|contrib|packaging|gallery|example)/[A-Za-z0-9_./{},*-]*' "${documents[@]}" |
               sed -E 's/^[^.a-z]//; s/[.,:;)]+$//' | sort -u); do
  found=0
  for path in $(cd "$source_dir" && eval "echo $named"); do
    [ -e "$source_dir/$path" ] && found=1
  done
  [ $found -eq 1 ] || fail "the documents name $named, which is not in the repository"
  case $named in
    bench/*.*) ;;
    bench/?*) [ -x "$source_dir/$named" ] || fail "the documents say to run $named, which is not executable" ;;
  esac
done
grep -nE '/work/|\.\./shared' "${documents[@]}" && fail "the documents name files outside the repository"

# docs/architecture.md gives the size of the FileSystem interface: its operations, and
# how many of them every host must give.
size=$(awk '/^class FileSystem/ { in_class = 1 } in_class && /^};/ { in_class = 0 }
            in_class && /^ *virtual / && !/~/ { all++; if (/= 0;/) pure++ } END { print all + 0, pure + 0 }' \
       "$source_dir/support/file_system.h")
read -r operations pure <<<"$size"
tr '\n' ' ' < "$source_dir/docs/architecture.md" | tr -s ' ' |
  grep -q "interface: $operations operations, of which $pure every host must give" ||
  fail "docs/architecture.md does not say the FileSystem interface has $operations operations, of which $pure every host must give"


# docs/architecture.md names the layers, lowest first, as tests/check_layering.cmake
# knows them (its "set(layers ...)" line; the hosts are found there as directories).
architecture=$source_dir/docs/architecture.md
known=$(sed -n 's/^set(layers \(.*\))$/\1/p' "$source_dir/tests/check_layering.cmake")
[ -n "$known" ] || fail "no 'set(layers ...)' line in tests/check_layering.cmake"
named=$(tr '\n' ' ' < "$architecture" | tr -s ' ' | grep -oE 'The layers, lowest first: [^.]*\.' |
        grep -oE '`[a-z]+/`' | tr -d '`/' | xargs)
[ "$named" = "$known" ] ||
  fail "docs/architecture.md gives the layers as '$named', tests/check_layering.cmake as '$known'"

# Every function or type that docs/architecture.md names in backticks (a CamelCase name,
# perhaps with its class, "UserRights::UseRightsOf", or its arguments, "RightsOf(fs)") is
# in the code, outside a comment: a name renamed or removed there must not live on here.
code_dirs=()
for dir in app rotation inspect support hosts gallery tests bench cmake; do
  [ -d "$source_dir/$dir" ] && code_dirs+=("$source_dir/$dir")
done
for name in $(grep -oE '`[A-Za-z_:]+(\([^`]*\))?`' "$architecture" | tr -d '`' | sed 's/(.*//; s/::/ /g' |
              tr ' ' '\n' | grep -E '^k?[A-Z][a-z0-9]+[A-Z][A-Za-z0-9]*$' | sort -u); do
  grep -rhw --include='*.h' --include='*.cpp' --include='*.c' --include='*.cmake' --include=CMakeLists.txt -- "$name" \
       "${code_dirs[@]}" "$source_dir/CMakeLists.txt" | grep -qvE '^[[:space:]]*(//|\*|#)' ||
    fail "docs/architecture.md names $name, which is not in the code"
done

[ $failed -eq 0 ] && echo "the README, the manual page and the code agree"

# The example service hides /home from the run: its comment tells a sysop whose board is
# there what to change, next to the setting.
unit=$source_dir/contrib/systemd/kestravo.service.in
grep -B3 '^ProtectHome=' "$unit" | grep -q '^#.*ProtectHome=read-only' ||
  fail "the example service does not say, beside ProtectHome=, what a board under /home needs"
exit $failed
