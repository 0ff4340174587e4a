#!/usr/bin/env bash
# A board whose directory is on an SMB share, with nodes on several machines: a Samba
# server of the test's own on 127.0.0.1 serves a share, which two smbnetfs (FUSE) mounts
# with homes of their own reach as two client machines would. Each setup of the table
# runs kestravo in a fresh board directory on the share and then checks, on the server's
# own copy of the files: every run ended with status 0; the list has all its entries and
# one marker; the welcome screen is one whole screen; the marker moved by the number of
# runs where the runs' locks reach each other (one mount), and by how much where they do
# not (two mounts: the server never sees a client's record locks); no new version is
# left beside the files once the runs are over.
# The server and the mounts run in a network namespace of their own where one can be
# made, so that a Samba already on the machine, or a second run of this test, is left
# alone. Everything started is stopped by its process id, and the mounts are unmounted,
# however the test ends.
# Usage: smb_share_test.sh [--only-if-enabled] KESTRAVO WORKDIR
#   --only-if-enabled: skip unless KESTRAVO_SMB_SHARE_TEST=1 is in the environment.
#   WORKDIR (made afresh) holds the server's configuration, passdb and state, the share,
#   the clients' homes and mount points, and each run's output.
set -u
only_if_enabled=no
if [ "${1:-}" = --only-if-enabled ]; then only_if_enabled=yes; shift; fi
program=$(readlink -f "$1")
work=$(readlink -m "$2")

skip() { echo "SKIP: $*"; exit 77; }
if [ $only_if_enabled = yes ] && [ "${KESTRAVO_SMB_SHARE_TEST:-}" != 1 ]; then
  skip "not enabled in this build: configure with -DKESTRAVO_SMB_SHARE_TEST=ON, or set KESTRAVO_SMB_SHARE_TEST=1"
fi
[ "$(id -u)" -eq 0 ] || skip "only root runs the test's own Samba server and mounts"
[ -c /dev/fuse ] || skip "no FUSE here (/dev/fuse is missing)"
for tool in smbd smbpasswd smbnetfs; do
  command -v $tool >/dev/null || skip "$tool is not installed (Debian: samba, smbnetfs)"
done
command -v faketime >/dev/null || skip "faketime is not installed (Debian: faketime): the run after the kills needs it"
unmount_tool=$(command -v fusermount || command -v fusermount3) || skip "fusermount is not installed (Debian: fuse)"

# A network namespace of its own, with only its loopback: the server's port 445 is then
# the test's alone. Where none can be made, the machine's loopback is used if it is free.
if [ -z "${KESTRAVO_SMB_NAMESPACE:-}" ] && unshare --net true 2>/dev/null; then
  KESTRAVO_SMB_NAMESPACE=1 exec unshare --net bash "$0" "$program" "$work"
fi
if [ -n "${KESTRAVO_SMB_NAMESPACE:-}" ]; then
  ip link set lo up 2>/dev/null || skip "the test's network namespace has no loopback (ip link set lo up failed)"
elif (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null; then
  skip "port 445 on 127.0.0.1 is taken by another server, and no network namespace can be made here"
fi

share=$work/share        # the server's own directory of the share
conf=$work/smb.conf
mount_a=$work/mount-a    # the two clients' mounts
mount_b=$work/mount-b
kEntries=40              # more than most setups' runs, so that the marker's move is the count
declare -A entries_of    # a setup's list's entries, where it has more than kEntries
password=kestravo-test
sockets=$work            # the server's lock and ncalrpc directories (start_server)

# --- The server and its clients -------------------------------------------------------

start_server() {
  # The server's sockets are in its lock and ncalrpc directories, and a socket's path has
  # at most 107 bytes: under a deep build tree they go to a short directory of their own.
  [ ${#work} -le 64 ] || sockets=$(mktemp -d -t kestravo-smb-XXXXXX)
  mkdir -p "$share" "$work"/{private,state,cache,pid,log} "$sockets"/{lock,ncalrpc}
  cat >"$conf" <<EOF
[global]
  interfaces = lo
  bind interfaces only = yes
  server min protocol = SMB2
  disable netbios = yes
  passdb backend = tdbsam:$work/private/passdb.tdb
  private dir = $work/private
  lock directory = $sockets/lock
  state directory = $work/state
  cache directory = $work/cache
  pid directory = $work/pid
  ncalrpc dir = $sockets/ncalrpc
  log file = $work/log/smbd.log
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[board]
  path = $share
  read only = no
  valid users = root
  force user = root
EOF
  printf '%s\n%s\n' "$password" "$password" | smbpasswd -c "$conf" -s -a root >/dev/null ||
    { echo "FAIL: smbpasswd could not set the test user's password"; exit 1; }
  setsid smbd -s "$conf" -F --no-process-group >"$work/log/smbd.out" 2>&1 &
}

mount_client() { # mount-point: a client with a home of its own, as on another machine
  local home=$1.home
  mkdir -p "$1" "$home/.smb"
  printf '[global]\n  client min protocol = SMB2\n  disable netbios = yes\n' >"$home/.smb/smb.conf"
  # smbnetfs ignores the host and auth lines of a configuration others may read.
  (umask 077 && cat >"$home/.smb/smbnetfs.conf" <<EOF
smb_query_browsers "false"
use_libsecret "false"
show_hidden_hosts "true"
host 127.0.0.1 visible=true
auth "127.0.0.1" "root" "$password"
EOF
  )
  HOME=$home smbnetfs "$1" -f -o config="$home/.smb/smbnetfs.conf" >"$1.log" 2>&1 &
}

board_on() { echo "$1/127.0.0.1/board"; }  # the share as a mount shows it

wait_for_share() { # mount-point: until the share answers through it (10 s at most)
  local i
  for i in $(seq 100); do
    [ -d "$(board_on "$1")" ] && ls "$(board_on "$1")" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "FAIL: the share did not answer through $1 within 10 s"
  tail -n 5 "$1.log" "$work/log/smbd.log" 2>/dev/null
  exit 1
}

# The server (smbd, and samba-dcerpcd with its rpcd_* helpers, which smbd starts in
# sessions of their own) carries this test's configuration on its command line, and each
# smbnetfs its own; so do those of an earlier run of the test that was itself killed.
processes_of_our_server() {
  local dir line
  for dir in /proc/[0-9]*; do
    line=$({ tr '\0' ' ' <"$dir/cmdline"; } 2>/dev/null)
    case $line in *"$conf "* | *"config=$work/mount-"*) echo "${dir#/proc/}" ;; esac
  done
}

# What this test started: its own background jobs not yet waited for (the server, the
# mounts, a holder or runs still going), and the server's and the mounts' processes.
our_processes() { jobs -p; processes_of_our_server; }

running() { local state; state=$(ps -o stat= -p "$1") && [ "${state:0:1}" != Z ]; }

stop_everything() {
  local pid i alive
  for pid in $(our_processes); do kill "$pid" 2>/dev/null; done
  for i in $(seq 50); do
    alive=0
    for pid in $(our_processes); do running "$pid" && alive=1; done
    [ $alive = 0 ] && break
    sleep 0.1
  done
  for pid in $(our_processes); do running "$pid" && kill -KILL "$pid" 2>/dev/null; done
  wait 2>/dev/null
  for mounted in "$mount_a" "$mount_b"; do
    # (from the mount table: a mount whose smbnetfs is gone cannot even be looked at)
    awk -v at="$mounted" '$2 == at { found = 1 } END { exit !found }' /proc/self/mounts &&
      "$unmount_tool" -u -z "$mounted"
  done
  [ "$sockets" = "$work" ] || rm -rf "$sockets"
}

# --- One board directory per setup ----------------------------------------------------

screen_name() { echo "S$1.ANS"; }

# Sizes from 2 KB to 60 KB, and letters, that no two screens of a list share: a welcome
# screen made of two shows.
write_screen() { # file index
  head -c $((2000 + 1500 * ($2 % 40))) /dev/zero | tr '\0' "$(printf "\\$(printf '%03o' $((65 + $2 % 26)))")" >"$1"
  printf '\r\n' >>"$1"
}

entries() { echo "${entries_of[$1]:-$kEntries}"; }  # setup

list_marked_at() { # marked-entry (from 0) entries
  local i
  for ((i = 0; i < $2; i++)); do
    [ $i -eq "$1" ] && printf '\020'
    printf '%s\r\n' "$(screen_name $i)"
  done
}

lay_out_board() { # server-side directory entries
  local i
  mkdir -p "$1"
  for ((i = 0; i < $2; i++)); do write_screen "$1/$(screen_name $i)" $i; done
  list_marked_at 0 "$2" >"$1/SCREENS.LST"
  cp "$1/$(screen_name 0)" "$1/WELCOME.ANS"
}

# --- Running the program through the mounts -------------------------------------------

# Runs N runs through mount M, for each pair, in the setup's board directory, all started
# at one moment once all are ready. Appends "output-file pid" to the setup's run list.
run_at_once() { # setup round M N [M N]
  local setup=$1 round=$2 board i mount count started=0
  shift 2
  mkfifo "$work/gate"
  exec 3<>"$work/gate"
  while [ $# -gt 0 ]; do
    mount=$(mount_named "$1") count=$2
    shift 2
    board=$(board_on "$mount")/$setup
    for ((i = 0; i < count; i++)); do
      local out=$work/runs/$setup/round-$round-$(basename "$mount")-$i
      (read -r _ <&3 && exec 3>&- && cd "$board" && exec "$program" "$board/WELCOME.ANS") >"$out" 2>"$out.err" &
      echo "$out $!" >>"$work/runs/$setup/started"
      started=$((started + 1))
    done
  done
  for ((i = 0; i < started; i++)); do echo go >&3; done
  exec 3>&-
  rm -f "$work/gate"
}

# Waits for every run of the setup started since the last wait; each run's status goes
# beside its output.
wait_for_runs() { # setup
  local out pid status
  while read -r out pid; do
    status=0
    wait "$pid" || status=$?
    echo $status >"$out.status"
  done <"$work/runs/$1/started"
  : >"$work/runs/$1/started"
}

# Runs one after another through mount a while a node shows the welcome screen: another
# process keeps it open, through the given mount, until the runs are over.
run_in_turn_while_held() { # setup runs holder's-mount
  local board holder i out
  board=$(board_on "$mount_a")/$1
  sleep 600 <"$(board_on "$3")/$1/WELCOME.ANS" &
  holder=$!
  for ((i = 0; i < $2; i++)); do
    out=$work/runs/$1/in-turn-$i
    (cd "$board" && exec "$program" "$board/WELCOME.ANS") >"$out" 2>"$out.err"
    echo $? >"$out.status"
  done
  kill $holder
  wait $holder 2>/dev/null
}

# Runs started one after another, each killed at a random moment of about one run's
# length, alternately through the two mounts; then one run a few minutes later (the
# clock put on with faketime), which must succeed and remove what the killed runs left.
kill_runs_then_run_later() { # setup kills
  local setup=$1 i board out started length pid
  board=$(board_on "$mount_a")/$setup
  started=$(date +%s%N)
  (cd "$board" && "$program" "$board/WELCOME.ANS") >/dev/null 2>&1
  length=$((($(date +%s%N) - started) / 1000))  # one run's length in microseconds
  RANDOM=20261224
  for ((i = 0; i < $2; i++)); do
    local mounted=$mount_a
    [ $((i % 2)) = 1 ] && mounted=$mount_b
    board=$(board_on "$mounted")/$setup
    (cd "$board" && exec "$program" "$board/WELCOME.ANS") >/dev/null 2>&1 &
    pid=$!
    local moment=$(((RANDOM * 32768 + RANDOM) % (length * 3 / 2 + 1000)))
    sleep "$(printf '%d.%06d' $((moment / 1000000)) $((moment % 1000000)))"
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
  done
  echo "killed $2 runs (one run takes $((length / 1000)) ms)"
  board=$(board_on "$mount_a")/$setup
  out=$work/runs/$setup/later
  (cd "$board" && exec faketime -f +5m "$program" "$board/WELCOME.ANS") >"$out" 2>"$out.err"
  echo $? >"$out.status"
}

# --- The checks, each on the server's own copy of the setup's files ---------------------

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check_exit_statuses() { # setup: sets failed, the number of runs that did not end with 0
  local status out
  failed=0
  for status in "$work/runs/$1"/*.status; do
    out=${status%.status}
    if [ "$(cat "$status")" != 0 ]; then
      failed=$((failed + 1))
      fail "$1: run $(basename "$out") ended with status $(cat "$status"): $(tail -n 1 "$out.err")"
    fi
  done
}

marked_entry() { # list file: the entry the one marker is on (from 0), or nothing
  grep -n -a $'^\x10' "$1" | cut -d: -f1 | { read -r line && echo $((line - 1)); }
}

check_list_whole() { # setup
  local list=$share/$1/SCREENS.LST marked
  [ -f "$list" ] || { fail "$1: the list is gone"; return 1; }
  marked=$(marked_entry "$list")
  if [ -z "$marked" ] || ! cmp -s "$list" <(list_marked_at "$marked" "$(entries "$1")"); then
    fail "$1: the list is not its $(entries "$1") entries with one marker:"
    od -c "$list" | head -n 8
    return 1
  fi
}

check_welcome_whole() { # setup
  local i
  [ -f "$share/$1/WELCOME.ANS" ] || { fail "$1: the welcome screen is gone"; return 1; }
  for ((i = 0; i < $(entries "$1"); i++)); do
    cmp -s "$share/$1/WELCOME.ANS" "$share/$1/$(screen_name $i)" && return 0
  done
  fail "$1: the welcome screen ($(stat -c %s "$share/$1/WELCOME.ANS") bytes) is no one whole screen"
  return 1
}

# Where the runs' locks reach each other, the marker moved once per run and the welcome
# screen is the screen it marks; elsewhere the moves are only counted.
check_rotations() { # setup runs locks-reach(yes/no): sets counted, the marker's move
  counted=$(marked_entry "$share/$1/SCREENS.LST" 2>/dev/null)
  [ -n "$counted" ] || { counted=-; return; }
  [ "$3" = yes ] || return 0
  [ "$counted" -eq "$2" ] || fail "$1: after $2 runs the marker moved $counted entries on"
  cmp -s "$share/$1/WELCOME.ANS" "$share/$1/$(screen_name "$counted")" ||
    fail "$1: the welcome screen is not the screen the marker names"
}

check_no_strays() { # setup: sets strays, the number of names beside the sysop's files
  local name
  strays=0
  for name in $(ls -A "$share/$1"); do
    case $name in
      SCREENS.LST | WELCOME.ANS | S[0-9].ANS | S[0-9][0-9].ANS | S[0-9][0-9][0-9].ANS) ;;
      *) strays=$((strays + 1)) && fail "$1: left beside the files: $name" ;;
    esac
  done
}

# While a node keeps the welcome screen open through mount b (so that no new version may
# take its place, and runs rewrite it in place), one run through mount a is killed in the
# middle of that rewrite (strace stops it at its first ftruncate, when the new screen's
# bytes are written over the old ones but the file is not yet cut to them); then one more
# run, which must mend the welcome screen before its own work and leave every file whole.
kill_during_rewrite_in_place() { # setup
  local setup=$1 board holder out
  board=$(board_on "$mount_a")/$setup
  sleep 600 <"$(board_on "$mount_b")/$setup/WELCOME.ANS" &
  holder=$!
  (cd "$board" && exec strace -f -o /dev/null -e inject=ftruncate:signal=SIGKILL "$program" "$board/WELCOME.ANS") \
    >/dev/null 2>&1
  out=$work/runs/$setup/after-the-kill
  # Minutes later, as in the kills above: the killed run's list, made whole but never put
  # in place, is then old enough for a run of another name to remove.
  (cd "$board" && exec faketime -f +5m "$program" "$board/WELCOME.ANS") >"$out" 2>"$out.err"
  echo $? >"$out.status"
  kill $holder
  wait $holder 2>/dev/null
}

# --- The table of setups -----------------------------------------------------------------

# name | what runs | whether the runs' locks reach each other | the list's entries (40
# where not given)
#   at-once M N [M N]: N runs through mount M (a or b), all started together
#   rounds R M N [M N]: the same R times over, one round after another
#   in-turn N held-on M: N runs through mount a one after another, while a node keeps the
#     welcome screen open through mount M
#   held-on H at-once M N: as at-once, while a node keeps the welcome screen open through
#     mount H
#   kills N: N runs each killed at a random moment, then one later run
#   killed-in-place: one run killed while it rewrites the held welcome screen in place,
#     then one more
setups=(
  "one-run|at-once a 1|yes"
  "30-at-once-through-one-mount|at-once a 30|yes"
  "30-at-once-through-one-mount-on-a-250-entry-list|at-once a 30|yes|250"
  "15+15-at-once-through-two-mounts|at-once a 15 b 15|no"
  "20-rounds-of-1+1-at-once-through-two-mounts|rounds 20 a 1 b 1|no"
  "3-in-turn-welcome-held-on-the-same-mount|in-turn 3 held-on a|yes"
  "3-in-turn-welcome-held-on-the-other-mount|in-turn 3 held-on b|yes"
  "30-at-once-welcome-held-on-the-other-mount|held-on b at-once a 30|yes"
  "20-killed-then-a-later-run|kills 20|no"
  "killed-while-rewriting-the-held-welcome-screen-in-place|killed-in-place|yes"
)

mount_named() { if [ "$1" = b ]; then echo "$mount_b"; else echo "$mount_a"; fi; }

run_setup() { # setup what...
  local setup=$1 kind=$2
  shift 2
  mkdir -p "$work/runs/$setup"
  : >"$work/runs/$setup/started"
  case $kind in
    at-once)
      run_at_once "$setup" 0 "$@"
      wait_for_runs "$setup"
      ;;
    rounds)
      local rounds=$1 round
      shift
      for ((round = 0; round < rounds; round++)); do
        run_at_once "$setup" $round "$@"
        wait_for_runs "$setup"
      done
      ;;
    in-turn) run_in_turn_while_held "$setup" "$1" "$(mount_named "$3")" ;;
    held-on)
      local holder
      sleep 600 <"$(board_on "$(mount_named "$1")")/$setup/WELCOME.ANS" &
      holder=$!
      shift 2
      run_at_once "$setup" 0 "$@"
      wait_for_runs "$setup"
      kill $holder
      wait $holder 2>/dev/null
      ;;
    kills) kill_runs_then_run_later "$setup" "$1" ;;
    killed-in-place) kill_during_rewrite_in_place "$setup" ;;
  esac
}

# Every check on one setup, and its row of the table.
check_setup() { # setup what locks-reach
  local runs whole=yes
  runs=$(ls "$work/runs/$1"/*.status | wc -l)
  check_exit_statuses "$1"
  check_list_whole "$1" || whole=no
  check_welcome_whole "$1" || whole=no
  check_rotations "$1" "$runs" "$3"
  check_no_strays "$1"
  [ "${2%% *}" = kills ] && runs="${2#kills } killed + 1"
  [ "$2" = killed-in-place ] && runs="1 killed + 1"
  table+=$(printf "\n$row_format" "$1" "$runs" "$failed" "$whole" "$counted" "$strays")
}

trap stop_everything EXIT
trap 'exit 1' INT TERM
stop_everything  # what an earlier run of the test that was itself killed left
rm -rf "$work" && mkdir -p "$work"
start_server
for row in "${setups[@]}"; do
  IFS='|' read -r setup _ _ count <<<"$row"
  [ -n "$count" ] && entries_of[$setup]=$count
  lay_out_board "$share/$setup" "$(entries "$setup")"
done
mount_client "$mount_a"
mount_client "$mount_b"
wait_for_share "$mount_a"
wait_for_share "$mount_b"

row_format='%-42s %-14s %-9s %-12s %-18s %s\n'
table=$(printf "$row_format" setup runs failures "files whole" "rotations counted" strays)
for row in "${setups[@]}"; do
  IFS='|' read -r setup what locks_reach _ <<<"$row"
  started=$SECONDS
  # shellcheck disable=SC2086  # the words of the setup's runs
  run_setup "$setup" $what
  echo "$setup: $((SECONDS - started)) s"
  check_setup "$setup" "$what" "$locks_reach"
done

printf '\n%s\n\n' "$table"
if [ $failures -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "every setup passed"
