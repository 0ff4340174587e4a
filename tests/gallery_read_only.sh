#!/usr/bin/env bash
# --gallery only reads the board: traced with strace (the gallery program it starts too),
# it opens for writing, renames, removes and creates only in the gallery's own directory,
# reached by the descriptor it opened, takes no lock, and leaves every file of the board
# as it was.
# Usage: gallery_read_only.sh KESTRAVO SOURCE_DIR
set -eu
kestravo=$1
source=$2
fail() { echo "FAIL: $*"; exit 1; }
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }
scratch=$(mktemp -d -t kestravo-gallery-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cp -r "$source/example" "$scratch/board"
cp -r "$source/example" "$scratch/before"
trace=$scratch/trace
(cd "$scratch/board" &&
  strace -f -qq -o "$trace" -e trace=open,openat,creat,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,truncate,ftruncate,link,linkat,symlink,symlinkat,chmod,fchmodat,flock,fcntl \
    "$kestravo" --gallery=2026 www >/dev/null) || fail "kestravo --gallery ended with status $?"
[ -f "$scratch/board/www/index.html" ] || fail "no index.html"
rm -rf "$scratch/board/www"
diff -r "$scratch/before" "$scratch/board" || fail "the board's files changed"

# The descriptor of the gallery's directory, and every call that changes a file.
dir_fd=$(sed -n 's/.*openat(AT_FDCWD, "www", O_RDONLY[^)]*O_DIRECTORY[^)]*) = \([0-9]*\)$/\1/p' "$trace")
[ -n "$dir_fd" ] || fail "the gallery's directory was not opened by a descriptor"
writes=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|rename|unlink|mkdir|rmdir|truncate|link\(|linkat|symlink|chmod' "$trace" |
         grep -v ' = -1 ' || true)
[ -n "$writes" ] || fail "the trace shows no write at all: it does not trace what it should"
stray=$(printf '%s\n' "$writes" | grep -vE "^[0-9]+ +(openat|unlinkat)\($dir_fd, \"[^/\"]*\", |^[0-9]+ +renameat\($dir_fd, \"[^/\"]*\", $dir_fd, \"[^/\"]*\"\)|^[0-9]+ +mkdirat\(AT_FDCWD, \"www\", " || true)
[ -z "$stray" ] || fail "changes outside the gallery's directory:
$stray"
locks=$(grep -E 'flock\(|F_SETLK|F_OFD_SETLK|F_SETLKW|F_OFD_SETLKW' "$trace" || true)
[ -z "$locks" ] || fail "it takes locks:
$locks"
echo "the gallery wrote $(printf '%s\n' "$writes" | wc -l) times, all in its own directory, and took no lock"
