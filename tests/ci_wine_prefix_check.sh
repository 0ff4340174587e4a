#!/usr/bin/env bash
# CI's Wine set-up and ending (.ci/run, from "export WINEDEBUG=-all" to its trap), run
# beside another Wine session of the same user: they stop and start only the server of
# CI's own prefix, so the other session's program runs on. HOME is a scratch directory,
# so the other session is in that HOME's default prefix and no real prefix is touched.
#   bash tests/ci_wine_prefix_check.sh BUILD-WINDOWS   (whose kestravo_test_holder.exe it runs)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
holder=$(cd "$1" && pwd)/kestravo_test_holder.exe
scratch=$(mktemp -d -t kestravo-ci-wine-XXXXXX)
other=
cleanup() {
  if [ -n "$other" ]; then kill "$other" 2>/dev/null || true; wait "$other" 2>/dev/null || true; fi
  env -u WINEPREFIX HOME="$scratch/home" wineserver -k 2>/dev/null || true
  WINEPREFIX="$scratch/ci/build-wineprefix" wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
  return 0
}
trap cleanup EXIT
fail() { echo "ci_wine_prefix_check: $*" >&2; exit 1; }

setup=$(sed -n '/^export WINEDEBUG=-all$/,/^trap /p' "$source_dir/.ci/run" | sed '$d')
ending=$(sed -n "s/^trap '\\(.*\\)' EXIT\$/\\1/p" "$source_dir/.ci/run" | head -n 1)
[ -n "$setup" ] && [ -n "$ending" ] || fail ".ci/run has no Wine set-up ending in a trap"

# The other session: a program that holds a file open for a minute, in the default prefix.
mkdir -p "$scratch/home" "$scratch/ci"
: >"$scratch/HELD.TXT"
env -u WINEPREFIX HOME="$scratch/home" WINEDEBUG=-all wine "$holder" open "$scratch/HELD.TXT" 60000 &
other=$!
for _ in $(seq 600); do
  [ -f "$scratch/HELD.TXT.HELD" ] && break
  kill -0 "$other" 2>/dev/null || fail "the other session's program did not start"
  sleep 0.1
done
[ -f "$scratch/HELD.TXT.HELD" ] || fail "the other session's program did not start in 60 s"

# CI's set-up and ending, from a clone's top directory, by the same user.
(cd "$scratch/ci" && env -u WINEPREFIX HOME="$scratch/home" bash -c "set -e; $setup
$ending") >/dev/null 2>&1 || fail "CI's Wine set-up failed"
sleep 1
kill -0 "$other" 2>/dev/null || fail "CI's Wine set-up ended the other Wine session's program"
[ -d "$scratch/ci/build-wineprefix" ] || fail "CI's Wine has no prefix of its own in the build tree"
echo "ci_wine_prefix_check: CI's Wine has its own prefix; the other session ran on"
