#!/usr/bin/env bash
# The Windows ZIP of a build tree (cmake/mingw-w64-x86_64.cmake, then cpack -G ZIP), taken
# as a sysop takes it: what it holds, at its top; its texts with CR LF line ends; a
# README.txt for Windows without Markdown; the manual with its tables laid out; the task
# against the Task Scheduler schema; the program's imports; and, under Wine, the ZIP
# unzipped into C:\BBS\kestravo as README.txt says, with the example in C:\BBS\SCREENS,
# running README.txt's event line through cmd and then the task's command line.
#   bash tests/windows_package_check.sh BUILD-WINDOWS
# Wine runs in WINEPREFIX, or else in a prefix of its own in the build tree; C:\BBS is
# made in that prefix's drive C and removed again, and one that is there already stops
# the check.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
zip=$(ls "$build"/kestravo-*-win64.zip)
work=$(mktemp -d -t kestravo-zip-XXXXXX)
bbs=
cleanup() {
  rm -rf "$work"
  if [ -n "$bbs" ]; then rm -rf "$bbs"; fi
  return 0
}
trap cleanup EXIT
fail() { echo "windows_package_check: $*" >&2; exit 1; }

unzip -q "$zip" -d "$work"
for file in kestravo.exe README.txt kestravo-manual.txt LICENSE.txt kestravo-task.xml \
            example/SCREENS.LST example/SCREENS.PCK; do
  [ -f "$work/$file" ] || fail "$file is not at the top of the ZIP, where unzipping into C:\\BBS\\kestravo puts it in C:\\BBS\\kestravo"
done
extra=$(cd "$work" && ls -A | grep -vxE 'kestravo\.exe|README\.txt|kestravo-manual\.txt|LICENSE\.txt|kestravo-task\.xml|example' || true)
[ -z "$extra" ] && echo "the ZIP's top holds:" $(cd "$work" && ls -A) || fail "the ZIP's top holds more: $extra"

# Every line of the texts ends in CR LF: no LF without its CR, no CR CR LF.
for text in README.txt kestravo-manual.txt LICENSE.txt kestravo-task.xml; do
  if LC_ALL=C grep -qv $'\r$' "$work/$text"; then fail "$text has lines that do not end in CR LF"; fi
  if grep -q $'\r\r$' "$work/$text"; then fail "$text has lines that end in CR CR LF"; fi
done

# README.txt is for a Windows sysop: plain text, short, and it says what the sysop needs.
readme=$(tr -d '\r' <"$work/README.txt")
markup=$(grep -nE '^#|^```|^ {0,3}[-=]{3,} *$|`|\*\*|<!--|\]\(|^ {0,3}[*+] ' <<<"$readme" || true)
[ -z "$markup" ] || fail "README.txt holds Markdown markup: $markup"
lines=$(grep -c '' <<<"$readme")
[ "$lines" -le 100 ] || fail "README.txt has $lines lines: it is the first five minutes, not the manual"
for needed in 'C:\BBS\kestravo' 'kestravo.exe /?' kestravo-manual.txt 'schtasks /Create /XML' ' /RU ' ' /RP ' \
              'ERRORLEVEL' 'md C:\BBS\TEXT'; do
  grep -qF -- "$needed" <<<"$readme" || fail "README.txt does not say '$needed'"
done
if grep -qiE 'cmake|ctest|apt-get' <<<"$readme"; then fail "README.txt tells a Windows sysop how to build on Linux"; fi

# The manual as text: there, and with no overstrikes, escapes or table markup left.
manual=$(tr -d '\r' <"$work/kestravo-manual.txt")
grep -q '0001:0036' <<<"$manual" || fail "the manual text is empty or lacks the failure reports"
if grep -q $'\x08\|\x1b' <<<"$manual"; then fail "the manual text holds overstrikes or escapes"; fi
tables=$(grep -nE '(^|[[:space:]])T[{}]([[:space:]]|$)|^[[:space:]]*[lcrn]([[:space:]]*[lcrnsbi^|_])*\.([[:space:]]|$)|^\.T[SE]' \
         <<<"$manual" || true)
[ -z "$tables" ] || fail "the manual text holds table markup, not tables: $tables"
# The failure-location table, laid out: "0036" in its first column, what it is beside it.
grep -qE '^ +0036 {2,}wait' <<<"$manual" || fail "the manual text has no failure-location table laid out"

bash "$source_dir/tests/task_file_check.sh" "$source_dir" "$work/kestravo-task.xml" ||
  fail "kestravo-task.xml does not follow the Task Scheduler schema"

# Only Windows' own DLLs.
allowed='^(KERNEL32|ADVAPI32|SHELL32|USER32|msvcrt)\.dll$'
imports=$(x86_64-w64-mingw32-objdump -p "$work/kestravo.exe" | sed -n 's/^\s*DLL Name: //p')
[ -n "$imports" ] || fail "no imports found in kestravo.exe"
while read -r dll; do
  [[ "$dll" =~ $allowed ]] || fail "kestravo.exe imports $dll"
done <<< "$imports"
echo "kestravo.exe imports:" $imports

# The paths the documents give are one: README.txt's event line, the README's, the task's.
event=$(sed -n 's/^ *\(C:\\BBS\\kestravo\\kestravo\.exe -C .*\)$/\1/p' <<<"$readme" | head -n 1)
[ -n "$event" ] || fail "README.txt gives no event line C:\\BBS\\kestravo\\kestravo.exe -C ..."
grep -qF -- "$event" "$source_dir/README.md" || fail "the README's event line is not README.txt's: $event"
task=$(tr -d '\r' <"$work/kestravo-task.xml")
# The one schtasks line, with the account (/RU) and its password (/RP) that the task's
# logon by password needs, in README.txt, the README and the task's own comment.
register=$(grep -o 'schtasks /Create /XML .*' <<<"$readme" | head -n 1)
[[ "$register" == *' /RU '*' /RP '* ]] || fail "README.txt registers the task without /RU and /RP: $register"
grep -qF -- "$register" "$source_dir/README.md" || fail "the README's schtasks line is not README.txt's: $register"
grep -qF -- "$register" <<<"$task" || fail "the task's comment gives another schtasks line than README.txt"
command=$(sed -n 's:.*<Command>\(.*\)</Command>.*:\1:p' <<<"$task")
arguments=$(sed -n 's:.*<Arguments>\(.*\)</Arguments>.*:\1:p' <<<"$task")
directory=$(sed -n 's:.*<WorkingDirectory>\(.*\)</WorkingDirectory>.*:\1:p' <<<"$task")
[ "$command" = "${event%% *}" ] || fail "the task runs '$command', README.txt '${event%% *}'"
[ "$arguments" = "-q ${event#* }" ] || fail "the task's arguments '$arguments' are not README.txt's, quiet"

command -v wine >/dev/null || { echo "windows_package_check: no Wine: the event line is not run"; exit 0; }
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
[ -d "$WINEPREFIX/drive_c" ] || wineboot -i >/dev/null 2>&1 || true
[ -d "$WINEPREFIX/drive_c" ] || fail "no drive C in the Wine prefix $WINEPREFIX"
[ ! -e "$WINEPREFIX/drive_c/BBS" ] || fail "$WINEPREFIX/drive_c/BBS is there already; it is not this check's to change"
bbs=$WINEPREFIX/drive_c/BBS
mkdir -p "$bbs/kestravo" "$bbs/SCREENS" "$bbs/TEXT"
unzip -q "$zip" -d "$bbs/kestravo"
cp "$bbs/kestravo/example/"* "$bbs/SCREENS/"

# The event line as a BBS runs it, from the BBS's own folder, through cmd.
set +e
out=$(cd "$bbs" && wine cmd /c "$event" 2>"$work/errors")
status=$?
set -e
[ "$status" -eq 0 ] || fail "README.txt's event line ended with $status: $out $(cat "$work/errors")"
[[ "$out" == *$'Version '*$'\r\n'* ]] || fail "the banner's lines do not end in CR LF"
screen=$(tr -d '\r' <<<"$out" | sed -n 's/^\[  Moving screen *\[\(.*\)\]$/\1/p')
[ -n "$screen" ] || fail "the event line installed no screen: $out"
# A copy of the screen up to its Ctrl-Z, as DOS copies text.
cmp -s <(perl -0777 -pe 's/\x1a.*//s' "$bbs/SCREENS/$screen") "$bbs/TEXT/WELCOME.ANS" ||
  fail "C:\\BBS\\TEXT\\WELCOME.ANS is not a copy of $screen"
echo "README.txt's event line through cmd: $event: installed $screen"

# The task's command line, in its working directory: quiet, and the next screen.
before=$(cat "$bbs/SCREENS/"*.LST | md5sum)
set +e
out=$(wine cmd /c "cd /d $directory && $command $arguments" 2>"$work/errors")
status=$?
set -e
[ "$status" -eq 0 ] || fail "the task's command line ended with $status: $out $(cat "$work/errors")"
[ -z "$(tr -d '\r\n' <<<"$out")" ] || fail "the task's quiet run wrote to standard output: $out"
[ "$(cat "$bbs/SCREENS/"*.LST | md5sum)" != "$before" ] || fail "the task's command line moved no list on"
echo "the task's command line in $directory: $command $arguments"

# README.txt's batch lines catch every failure, the two that end with status 0 too: run
# as a batch file that says which way it went, on the board, and with no list at all.
batch=$(sed -n '/LAST\.TXT$/,/IF NOT ERRORLEVEL 1 GOTO FAILED/p' <<<"$readme" | sed 's/^ *//')
[ "$(grep -c '' <<<"$batch")" -eq 4 ] || fail "README.txt gives no four batch lines: $batch"
printf '@ECHO OFF\r\n%s\r\nECHO INSTALLED\r\nGOTO END\r\n:FAILED\r\nECHO FAILED\r\n:END\r\n' \
  "$(sed 's/$/\r/' <<<"$batch" | sed '$ s/\r$//')" > "$bbs/kestravo/ROTATE.BAT"
went=$(wine cmd /c 'C:\BBS\kestravo\ROTATE.BAT' 2>/dev/null | tr -d '\r' || true)  # cmd's status is the batch's last
[ "$went" = INSTALLED ] || fail "README.txt's batch lines on the board: '$went', not INSTALLED"
mv "$bbs/SCREENS/SCREENS.LST" "$bbs/SCREENS/SCREENS.OLD"
mv "$bbs/SCREENS/SCREENS.PCK" "$bbs/SCREENS/SCREENS.PCO"
went=$(wine cmd /c 'C:\BBS\kestravo\ROTATE.BAT' 2>/dev/null | tr -d '\r' || true)  # cmd's status is the batch's last
[ "$went" = FAILED ] || fail "README.txt's batch lines without SCREENS.LST: '$went', not FAILED"
echo "README.txt's batch lines: INSTALLED on the board, FAILED without its list"
echo "windows_package_check: $(basename "$zip") is complete"
