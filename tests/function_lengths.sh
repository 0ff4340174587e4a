#!/usr/bin/env bash
# No function of the program is longer than 60 lines, so that each reads as one step; a
# function that is a table (one row per case, no logic between the rows) may be longer
# and is named below. Lengths are universal-ctags' start and end lines of each function
# defined in the program's sources (tests are not counted). Without universal-ctags the
# check is skipped.
# Usage: function_lengths.sh SOURCE_DIR
set -u
cd "$1" || exit 1
limit=60
# Tables: the text of each Windows error the program names.
tables=" MeaningOfWindowsError "
ctags=$(command -v ctags-universal || command -v ctags)
"${ctags:-false}" --version 2>/dev/null | grep -q 'Universal Ctags' || { echo "SKIP: universal-ctags is not installed"; exit 77; }
mapfile -t sources < <(find app rotation inspect support hosts gallery \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null |
                       grep -v '_test\.cpp$' | sort)
long=$("$ctags" --languages=C++ --kinds-C++=f --fields=+ne -o - "${sources[@]}" |
  awk -F'\t' -v limit=$limit -v tables="$tables" '{
    line = ""; end = ""
    for (i = 4; i <= NF; i++) {
      if ($i ~ /^line:/) line = substr($i, 6)
      if ($i ~ /^end:/) end = substr($i, 5)
    }
    if (line == "" || end == "" || index(tables, " " $1 " ")) next
    if (end - line + 1 > limit) printf "  %s:%s %s: %d lines\n", $2, line, $1, end - line + 1
  }')
if [ -n "$long" ]; then
  echo "functions longer than $limit lines (split them along their steps, or name a table above):"
  echo "$long"
  exit 1
fi
echo "no function is longer than $limit lines but the tables:$tables"
