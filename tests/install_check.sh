#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands there: the program, its
# documents, and a man page of the program's version that renders without a single warning.
# Usage: install_check.sh BUILD_DIR [EMULATOR...]
set -eu
build=$1
shift
emulator=("$@")  # a cross build's program runs under its emulator
prefix=$(mktemp -d -t kestravo-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/kestravo" ] || { echo "bin/kestravo missing"; exit 1; }
[ -f "$prefix/share/man/man1/kestravo.1.gz" ] || { echo "share/man/man1/kestravo.1.gz missing"; exit 1; }
for doc in README.md copyright changelog.gz examples/kestravo.service examples/kestravo.timer; do
  [ -f "$prefix/share/doc/kestravo/$doc" ] || { echo "share/doc/kestravo/$doc missing"; exit 1; }
done
# The example service starts the program where this prefix put it, and where another
# prefix puts it when one is given at install time (staged under DESTDIR, as packagers do).
grep -qx "ExecStart=$prefix/bin/kestravo .*" "$prefix/share/doc/kestravo/examples/kestravo.service" ||
  { echo "the example service does not start $prefix/bin/kestravo"; exit 1; }
DESTDIR=$prefix/staged cmake --install "$build" --prefix /usr/local >/dev/null
grep -qx 'ExecStart=/usr/local/bin/kestravo .*' "$prefix/staged/usr/local/share/doc/kestravo/examples/kestravo.service" ||
  { echo "installed with --prefix /usr/local, the example service does not start /usr/local/bin/kestravo"; exit 1; }
(cd "$prefix" && "${emulator[@]}" bin/kestravo | grep -q 'SCREENS.LST not in current directory') || { echo "installed program does not run"; exit 1; }
# A build with the gallery installs its program in libexec, where the installed kestravo
# finds it from its own directory.
if [ -x "$build/kestravo-gallery" ]; then
  [ -x "$prefix/libexec/kestravo/kestravo-gallery" ] || { echo "libexec/kestravo/kestravo-gallery missing"; exit 1; }
  cp -r "$build/example" "$prefix/board"
  (cd "$prefix/board" && "$prefix/bin/kestravo" -q --gallery "$prefix/www") && [ -s "$prefix/www/index.html" ] ||
    { echo "the installed kestravo --gallery wrote no gallery"; exit 1; }
fi
page=$prefix/kestravo.1
zcat "$prefix/share/man/man1/kestravo.1.gz" > "$page"
version=$("${emulator[@]}" "$prefix/bin/kestravo" --version | sed -n '1s/^kestravo //p')
grep -q "^\.TH KESTRAVO 1 .* \"kestravo $version\"" "$page" || { echo "the man page does not show version $version"; exit 1; }
command -v groff >/dev/null || { echo "SKIP: groff is not installed, the man page was not rendered"; exit 77; }
warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "the man page renders with warnings:"; echo "$warnings"; exit 1; }
[ "$(groff -man -Tascii -P-cbou "$page" 2>/dev/null | grep -c 'EXIT STATUS')" -eq 1 ] || { echo "the man page did not render"; exit 1; }
echo "installed and rendered"
