#!/usr/bin/env bash
# The Windows ZIP of a build tree (cmake/mingw-w64-x86_64.cmake, then cpack -G ZIP): what
# it holds, its texts with CR LF line ends, the task's XML, the program's imports, and,
# under Wine, the program from the ZIP rotating the example directory from the ZIP.
#   bash tests/windows_package_check.sh BUILD-WINDOWS
set -euo pipefail
build=$(cd "$1" && pwd)
zip=$(ls "$build"/kestravo-*-win64.zip)
work=$(mktemp -d -t kestravo-zip-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "windows_package_check: $*" >&2; exit 1; }

unzip -q "$zip" -d "$work"
top="$work/$(basename "$zip" .zip)"
[ -d "$top" ] || fail "no directory $(basename "$top") in the ZIP"
for file in kestravo.exe README.txt kestravo-manual.txt LICENSE.txt kestravo-task.xml \
            example/SCREENS.LST example/SCREENS.PCK; do
  [ -f "$top/$file" ] || fail "$file is missing from the ZIP"
done

# Every line of the texts ends in CR LF: no LF without its CR, no CR CR LF.
for text in README.txt kestravo-manual.txt LICENSE.txt kestravo-task.xml; do
  if LC_ALL=C grep -qv $'\r$' "$top/$text"; then fail "$text has lines that do not end in CR LF"; fi
  if grep -q $'\r\r$' "$top/$text"; then fail "$text has lines that end in CR CR LF"; fi
done
grep -q 'kestravo' "$top/kestravo-manual.txt" || fail "the manual text is empty"
if grep -q $'\x08\|\x1b' "$top/kestravo-manual.txt"; then fail "the manual text holds overstrikes or escapes"; fi

xmllint --noout "$top/kestravo-task.xml" || fail "kestravo-task.xml is not well-formed XML"

# Only Windows' own DLLs.
allowed='^(KERNEL32|ADVAPI32|SHELL32|USER32|msvcrt)\.dll$'
imports=$(x86_64-w64-mingw32-objdump -p "$top/kestravo.exe" | sed -n 's/^\s*DLL Name: //p')
[ -n "$imports" ] || fail "no imports found in kestravo.exe"
while read -r dll; do
  [[ "$dll" =~ $allowed ]] || fail "kestravo.exe imports $dll"
done <<< "$imports"
echo "kestravo.exe imports:" $imports

# The example from the ZIP, rotated by the program from the ZIP, as the example's list says.
if command -v wine >/dev/null; then
  cd "$top/example"
  out=$(WINEDEBUG=-all wine "$top/kestravo.exe" "$top/example/WELCOME.ANS")
  [[ "$out" == *$'Version '*$'\r\n'* ]] || fail "the banner's lines do not end in CR LF"
  [ -f WELCOME.ANS ] || fail "the example run installed no welcome screen"
  echo "the example rotated: $(printf '%s' "$out" | tr -d '\r' | tail -n 1)"
fi
echo "windows_package_check: $(basename "$zip") is complete"
