#!/usr/bin/env bash
# One end-to-end rotation, with a schedule, under valgrind's memcheck: any invalid access,
# use of uninitialised memory or leak fails it.
# Usage: valgrind_rotation.sh KESTRAVO [EMULATOR...]
set -eu
bin=$(readlink -f "$1")
[ $# -le 1 ] || { echo "SKIP: valgrind runs programs for this machine only, not under an emulator"; exit 77; }
command -v valgrind >/dev/null || { echo "SKIP: valgrind is not installed"; exit 77; }
dir=$(mktemp -d -t kestravo-memcheck-XXXXXX)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf '1-1 SCREENS.LST 12-31\r\n' > SCREENS.PCK
printf 'A.ANS\r\nB.ANS\r\n' > SCREENS.LST
printf 'screen B\r\n\x1aSAUCE' > B.ANS
valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  "$bin" "$dir/WELCOME.ANS" >/dev/null
[ "$(od -An -c SCREENS.LST | tr -d ' \n')" = 'A.ANS\r\n020B.ANS\r\n' ] || { echo "list not rotated"; exit 1; }
[ "$(od -An -c WELCOME.ANS | tr -d ' \n')" = 'screenB\r\n' ] || { echo "welcome screen wrong"; exit 1; }
echo "memcheck clean"
