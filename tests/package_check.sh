#!/usr/bin/env bash
# Builds the Debian package in a build tree and checks it: lintian must find no error,
# dpkg-deb must show the fields and the files a sysop needs, and the program unpacked from
# it (never installed on this machine) must rotate the example once. The example systemd
# units are checked with systemd-analyze where it exists.
# A cross build's package is for its target: the program is run under the emulator given
# after the build directory, and the package's architecture must be the target's. The
# armhf program must be one that the ARMv6 boards run (qemu-arm-static -cpu arm1176 runs
# it as their core would).
# Usage: package_check.sh BUILD_DIR [EMULATOR...]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
emulator=("$@")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d -t kestravo-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

rm -f "$build"/kestravo_*.deb "$build"/kestravo-gallery_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/kestravo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "cpack made no single kestravo_*.deb"; exit 1; }
deb=${debs[0]}

# One version everywhere: the program's --version, the package and its file name.
version=$("${emulator[@]}" "$build/kestravo" --version | sed -n '1s/^kestravo //p')
# The Debian architecture of the machine the program is built for, from its ELF header.
case $(LC_ALL=C readelf -h "$build/kestravo" | sed -n 's/^ *Machine: *//p') in
  "Advanced Micro Devices X86-64") arch=amd64 ;;
  AArch64) arch=arm64 ;;
  ARM) arch=armhf ;;
  *) echo "the program is for a machine this check does not know"; exit 1 ;;
esac
[ "$(basename "$deb")" = "kestravo_${version}_${arch}.deb" ] || { echo "unexpected name $(basename "$deb")"; exit 1; }
[ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] || { echo "the package is not for $arch"; exit 1; }
[ "$(dpkg-deb --field "$deb" Package)" = kestravo ] || { echo "wrong Package field"; exit 1; }
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || { echo "package version is not $version"; exit 1; }
depends=$(dpkg-deb --field "$deb" Depends)
if LC_ALL=C readelf -l "$build/kestravo" | grep -q 'Requesting program interpreter'; then
  # libc6 of the package's own architecture: a dependency on the cross package (or one
  # qualified with an architecture) could not be met on the board.
  [[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || { echo "the dependencies are not libc6's alone: $depends"; exit 1; }
else
  # A program linked statically (the armhf one) needs no package, and says so to lintian.
  [ -z "$depends" ] || { echo "a program linked statically, yet the package depends on: $depends"; exit 1; }
  dpkg-deb --contents "$deb" | awk '{print $6}' | grep -qx ./usr/share/lintian/overrides/kestravo ||
    { echo "a program linked statically, and no lintian override says why"; exit 1; }
fi
if [ "$arch" = armhf ]; then
  # Every 32-bit Raspberry Pi runs armhf, the Pi Zero and Pi 1 too: an ARM1176 core,
  # ARMv6 with VFPv2 and no Thumb-2. The attributes of all the code linked in must say so.
  attributes=$(LC_ALL=C readelf -A "$build/kestravo")
  cpu=$(sed -n 's/^ *Tag_CPU_arch: *//p' <<<"$attributes")
  case $cpu in
    v4|v4T|v5T|v5TE|v5TEJ|v6|v6KZ|v6K) ;;
    *) echo "the program is built for $cpu, which the Pi Zero and Pi 1 (ARMv6) cannot run"; exit 1 ;;
  esac
  thumb=$(sed -n 's/^ *Tag_THUMB_ISA_use: *//p' <<<"$attributes")
  [ "$thumb" != Thumb-2 ] || { echo "the program holds Thumb-2 code, which ARMv6 cannot run"; exit 1; }
  fp=$(sed -n 's/^ *Tag_FP_arch: *//p' <<<"$attributes")
  case $fp in
    ""|VFPv1|VFPv2) ;;
    *) echo "the program uses $fp, which the Pi Zero and Pi 1 (VFPv2) lack"; exit 1 ;;
  esac
  echo "the program is for $cpu${thumb:+, $thumb}${fp:+, $fp}: it runs on ARMv6 with VFPv2"
fi
echo "== dpkg-deb --info"
dpkg-deb --info "$deb"

echo "== dpkg-deb --contents"
dpkg-deb --contents "$deb" | tee "$scratch/contents"
for path in ./usr/bin/kestravo ./usr/share/man/man1/kestravo.1.gz ./usr/share/doc/kestravo/README.md \
    ./usr/share/doc/kestravo/copyright ./usr/share/doc/kestravo/changelog.gz \
    ./usr/share/doc/kestravo/examples/kestravo.service ./usr/share/doc/kestravo/examples/kestravo.timer; do
  awk '{print $6}' "$scratch/contents" | grep -qx -- "$path" || { echo "missing from the package: $path"; exit 1; }
done
if awk '{print $2}' "$scratch/contents" | grep -v '^root/root$'; then echo "files not owned by root"; exit 1; fi

# The copyright file in Debian's machine-readable form, granting the MIT licence.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/kestravo/copyright > "$scratch/copyright"
head -n 1 "$scratch/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  { echo "the copyright file is not in the machine-readable format"; exit 1; }
grep -qx 'License: Expat' "$scratch/copyright" || { echo "the copyright file grants no MIT (Expat) licence"; exit 1; }

echo "== lintian"
# lintian exits non-zero on an error; warnings and notes are shown for the record.
lintian --info --display-level ">=pedantic" "$deb" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || { echo "lintian found errors"; exit 1; }

echo "== the unpacked program on the example"
dpkg-deb --extract "$deb" "$scratch/root"
cp -r "$source_dir/example" "$scratch/bbs"
# The example's schedule chooses a holiday list on some dates; without it the run rotates
# SCREENS.LST whatever the date, so the screen it installs is known.
rm "$scratch/bbs/SCREENS.PCK"
(cd "$scratch/bbs" && "${emulator[@]}" "$scratch/root/usr/bin/kestravo" "$scratch/bbs/WELCOME.ANS")
# The example list marks MAIN.ANS, so NIGHT.ANS comes next, copied up to its 0x1A.
perl -0777 -pe 's/\x1a.*//s' "$source_dir/example/NIGHT.ANS" > "$scratch/expected"
cmp "$scratch/bbs/WELCOME.ANS" "$scratch/expected" || { echo "the unpacked program did not install NIGHT.ANS"; exit 1; }
grep -qx 'ExecStart=/usr/bin/kestravo .*' "$scratch/root/usr/share/doc/kestravo/examples/kestravo.service" ||
  { echo "the packaged example service does not start /usr/bin/kestravo"; exit 1; }
zcat "$scratch/root/usr/share/man/man1/kestravo.1.gz" | grep -q "^\.TH KESTRAVO 1 .* \"kestravo $version\"" ||
  { echo "the manual page does not show version $version"; exit 1; }

# A build with the gallery makes its second package, kestravo-gallery: it needs this very
# kestravo and libansilove, and kestravo unpacked beside it finds it in libexec.
if [ -x "$build/kestravo-gallery" ]; then
  echo "== the gallery's package"
  gallery_deb=$build/kestravo-gallery_${version}_${arch}.deb
  [ -f "$gallery_deb" ] || { echo "cpack made no $(basename "$gallery_deb")"; exit 1; }
  gallery_depends=$(dpkg-deb --field "$gallery_deb" Depends)
  [[ $gallery_depends == "kestravo (= $version), libansilove1 "* ]] ||
    { echo "kestravo-gallery does not depend on kestravo $version and libansilove1: $gallery_depends"; exit 1; }
  lintian --fail-on error "$gallery_deb" >/dev/null 2>&1 || { echo "lintian found errors in kestravo-gallery"; exit 1; }
  dpkg-deb --contents "$gallery_deb"
  dpkg-deb --extract "$gallery_deb" "$scratch/root"
  (cd "$scratch/bbs" && "${emulator[@]}" "$scratch/root/usr/bin/kestravo" --gallery=2026 "$scratch/www")
  [ -s "$scratch/www/index.html" ] && [ -s "$scratch/www/MAIN.ANS.png" ] ||
    { echo "the unpacked kestravo --gallery wrote no gallery"; exit 1; }
fi

echo "== systemd-analyze verify"
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: systemd-analyze is not installed; the example units were not verified"
  exit 0
fi
# The units name the installed program; point them at the unpacked one, which is not on
# this machine's PATH. The manual page is not installed here either, so --man=no.
mkdir "$scratch/units"
examples=$scratch/root/usr/share/doc/kestravo/examples
sed "s|/usr/bin/kestravo|$scratch/root/usr/bin/kestravo|" "$examples/kestravo.service" > "$scratch/units/kestravo.service"
cp "$examples/kestravo.timer" "$scratch/units/"
status=0
report=$(systemd-analyze verify --man=no "$scratch/units/kestravo.service" "$scratch/units/kestravo.timer" 2>&1) || status=$?
if [ $status -ne 0 ] && grep -qE 'not been booted|Failed to connect to bus|Host is down' <<<"$report"; then
  echo "SKIP: systemd-analyze cannot verify here (no running systemd):"
  echo "$report"
  exit 0
fi
# Unknown keys and other slips are only warned about, with status 0: any message fails.
if [ $status -ne 0 ] || [ -n "$report" ]; then
  echo "systemd-analyze verify (status $status):"
  echo "$report"
  exit 1
fi
echo "units verified"
echo "package checked: $(basename "$deb")"
