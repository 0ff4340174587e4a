#!/usr/bin/env bash
# Crash and fault sweep on the real executable. One traced run lists every file-related
# system call kestravo makes after start-up; then, for each of those calls in turn, the
# run is repeated with strace making exactly that call kill the process, or fail with
# ENOSPC, or with EIO. After every run the screen list must be exactly one of the states
# the run may leave (as it was, initialised, or rotated), the welcome screen must be the
# old screen or the whole new one, a run that failed must have said so with its report and
# ended with that code, and no temporary file may be left by a run that ended by itself.
# A killed run may leave a new version, but only under a name that later runs look at;
# the next run after it (with the clock a few minutes on, so that the new version is
# older than any run can be) must leave nothing but the sysop's files. The calls of the
# list's lock are among those swept: a lock that fails is done without, so the run must
# still rotate.
# A cross build's program runs under its emulator (qemu-user), whose own calls strace sees
# too: the sweep starts where the program sets SIGPIPE aside, after the emulator has loaded
# it, so only the program's calls are swept.
# Usage: fault_sweep.sh [--setup=marked|stale|unmarked] KESTRAVO [EMULATOR...]
# With --setup, only that setup of the list is swept (ctest runs the three at once).
set -u
only=""
case "${1:-}" in --setup=*) only=${1#--setup=}; shift ;; esac
case "$only" in ""|marked|stale|unmarked) ;; *) echo "unknown setup: $only"; exit 2 ;; esac
bin=$(readlink -f "$1")
shift
emulator=("$@")
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }
command -v faketime >/dev/null || { echo "SKIP: faketime is not installed"; exit 77; }
strace -qq -o /dev/null true 2>/dev/null || { echo "SKIP: strace cannot trace here (no ptrace)"; exit 77; }
work=$(mktemp -d -t kestravo-sweep-XXXXXX)
trap 'rm -rf "$work"' EXIT

calls="openat open creat read write fsync fdatasync close rename renameat renameat2 linkat ftruncate lseek fchmod fchown unlink unlinkat newfstatat fstat fcntl readlink getcwd getdents64 faccessat faccessat2"
M=$'\x10'
failures=0 points=0 runs=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
content() { cat "$1"; echo x; }  # the bytes of a file, ending in x (kept through $(...))

stale=""  # set: each run starts with a killed run's old new version of the list beside it
setup() { # dir list-bytes
  rm -rf "$1" && mkdir -p "$1"
  if [ -n "$stale" ]; then
    printf 'stale\n' > "$1/.SCREENS.LST.NEW0" && touch -d '-10 min' "$1/.SCREENS.LST.NEW0"
  fi
  printf '%s' "$2" > "$1/SCREENS.LST"
  printf 'screen A\r\n\x1a' > "$1/A.ANS"
  printf 'screen B\r\n' > "$1/B.ANS"
  printf 'screen C\r\n' > "$1/C.ANS"
  printf '1-1 NONE.LST 1-0\r\n' > "$1/SCREENS.PCK"   # read through, never matches
  printf 'old welcome' > "$1/WELCOME.ANS"
}

sweep() { # setup label before initialised after expected-welcome
  [ -z "$only" ] || [ "$1" = "$only" ] || return 0
  shift
  local label=$1 before=$2 initialised=$3 after=$4 welcome=$5 dir=$work/run
  setup "$dir" "$before"
  (cd "$dir" && strace -f -qq -o "$work/trace" "${emulator[@]}" "$bin" "$dir/WELCOME.ANS" >/dev/null)
  local list
  list=$(content "$dir/SCREENS.LST")
  [ "${list%x}" = "$after" ] || fail "$label: the traced run did not rotate"
  # The lock on the list (its fcntl, the check of the name and the release) is swept too.
  grep -q 'F_OFD_SETLK\|F_SETLK' "$work/trace" || fail "$label: the traced run took no lock on the list"
  # Call name and its invocation number counted from the start, for calls after start-up
  # (which ends where kestravo sets SIGPIPE aside).
  local points_list
  points_list=$(awk -v calls="$calls" '
    BEGIN { n = split(calls, a, " "); for (i = 1; i <= n; i++) want[a[i]] = 1 }
    { line = $0; sub(/^[0-9]+ +/, "", line); name = line; sub(/\(.*/, "", name)
      if (name !~ /^[a-z0-9_]+$/) next
      count[name]++
      if (started && (name in want)) print name, count[name]
      if (line ~ /^rt_sigaction\(SIGPIPE, \{sa_handler=SIG_IGN/) started = 1 }' "$work/trace")
  [ -n "$points_list" ] || { fail "$label: no system calls found in the trace"; return; }
  local n_points
  n_points=$(printf '%s\n' "$points_list" | wc -l)
  points=$((points + n_points))
  echo "$label: $n_points injection points"
  while read -r call nth; do
    for fault in signal=KILL error=ENOSPC error=EIO; do
      setup "$dir" "$before"
      (cd "$dir" && strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:$fault:when=$nth" \
        "${emulator[@]}" "$bin" "$dir/WELCOME.ANS" >"$work/out" 2>"$work/err" </dev/null)
      local status=$? where="$label, $call #$nth, $fault"
      runs=$((runs + 1))
      list=$(content "$dir/SCREENS.LST")
      list=${list%x}
      if [ "$list" != "$before" ] && [ "$list" != "$after" ] && { [ -z "$initialised" ] || [ "$list" != "$initialised" ]; }; then
        fail "$where: the list is in no allowed state: $(printf '%q' "$list")"
      fi
      local temps welcome_now
      # (the old new version of a killed run is not this run's: a run that failed before
      # it came to it may leave it, for the next run)
      temps=$(find "$dir" -name '.*.*' ! -exec grep -qx stale {} \; -print | wc -l)
      welcome_now=$(content "$dir/WELCOME.ANS")
      if [ "$welcome_now" != "old welcomex" ] && [ "$welcome_now" != "${welcome}x" ]; then
        fail "$where: the welcome screen is neither the old nor the new one: $(printf '%q' "${welcome_now%x}")"
      fi
      if [ "$status" -eq 137 ]; then
        local strays
        strays=$(find "$dir" -name '.*.*' ! -name '.SCREENS.LST.NEW[0-7]' ! -name '.WELCOME.ANS.NEW[0-7]' | wc -l)
        [ "$strays" -eq 0 ] || fail "$where: a killed run left a file under a name no run looks at"
        if [ "$temps" -gt 0 ]; then
          if [ ${#emulator[@]} -eq 0 ]; then
            (cd "$dir" && faketime -f '+5m' "$bin" "$dir/WELCOME.ANS" >/dev/null 2>&1 </dev/null) ||
              fail "$where: the run after the kill failed"
          else
            # faketime's library is for this machine, not the emulated one: the left-over
            # is made a few minutes old instead, which is what the next run looks at.
            find "$dir" -name '.*.NEW*' -exec touch -d '-5 min' {} +
            (cd "$dir" && "${emulator[@]}" "$bin" "$dir/WELCOME.ANS" >/dev/null 2>&1 </dev/null) ||
              fail "$where: the run after the kill failed"
          fi
          [ "$(find "$dir" -name '.*.*' | wc -l)" -eq 0 ] ||
            fail "$where: the run after the kill left a new version: $(cd "$dir" && echo .*.*)"
        fi
        continue
      elif [ "$status" -eq 0 ]; then
        [ "$list" = "$after" ] || fail "$where: status 0 but the list was not rotated"
        [ "$(content "$dir/WELCOME.ANS")" = "${welcome}x" ] || fail "$where: status 0 but the welcome screen is wrong"
        [ "$(find "$dir" -name '.*.*' | wc -l)" -eq 0 ] || fail "$where: status 0 but a new version is left"
      else
        local code
        code=$(sed -n 's/.*Runtime error \([0-9][0-9][0-9]\) at [0-9A-F]\{4\}:[0-9A-F]\{4\}\.\r$/\1/p' "$work/out" | tail -n 1)
        if [ -z "$code" ]; then
          # A failed write of the console itself may take the report with it.
          [ "$call" = write ] || fail "$where: status $status without a report: $(tail -c 200 "$work/out") $(head -c 300 "$work/err")"
        elif [ $((10#$code)) -ne "$status" ]; then
          fail "$where: report says $code, status is $status"
        fi
      fi
      [ "$temps" -eq 0 ] || fail "$where: a temporary file is left"
    done
  done <<< "$points_list"
}

sweep marked "marked list" "${M}A.ANS"$'\r\n'"B.ANS"$'\r\n'"C.ANS"$'\r\n' "" \
  "A.ANS"$'\r\n'"${M}B.ANS"$'\r\n'"C.ANS"$'\r\n' "screen B"$'\r\n'
stale=yes
sweep stale "marked list, a killed run's new version beside it" "${M}A.ANS"$'\r\n'"B.ANS"$'\r\n'"C.ANS"$'\r\n' "" \
  "A.ANS"$'\r\n'"${M}B.ANS"$'\r\n'"C.ANS"$'\r\n' "screen B"$'\r\n'
stale=""
sweep unmarked "unmarked list" "A.ANS"$'\r\n'"B.ANS"$'\r\n'"C.ANS" "${M}A.ANS"$'\r\n'"B.ANS"$'\r\n'"C.ANS"$'\r\n' \
  "A.ANS"$'\r\n'"${M}B.ANS"$'\r\n'"C.ANS"$'\r\n' "screen B"$'\r\n'

echo "$points injection points, $runs faulty runs, $failures failures"
[ "$failures" -eq 0 ]
