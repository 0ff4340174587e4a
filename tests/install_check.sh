#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands there: the program, and
# a man page that renders without a single warning.
# Usage: install_check.sh BUILD_DIR
set -eu
prefix=$(mktemp -d -t kestravo-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/kestravo" ] || { echo "bin/kestravo missing"; exit 1; }
page=$prefix/share/man/man1/kestravo.1
[ -f "$page" ] || { echo "share/man/man1/kestravo.1 missing"; exit 1; }
(cd "$prefix" && bin/kestravo | grep -q 'SCREENS.LST not in current directory') || { echo "installed program does not run"; exit 1; }
command -v groff >/dev/null || { echo "SKIP: groff is not installed, the man page was not rendered"; exit 77; }
warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "the man page renders with warnings:"; echo "$warnings"; exit 1; }
[ "$(groff -man -Tascii -P-cbou "$page" 2>/dev/null | grep -c 'EXIT STATUS')" -eq 1 ] || { echo "the man page did not render"; exit 1; }
echo "installed and rendered"
