#!/usr/bin/env bash
# `cpack -G DEB`: the package's file name, control fields and files.
# Usage: deb_package_test.sh BUILD_DIR SOURCE_DIR VERSION CPACK
set -euo pipefail
build=$1
source=$2
version=$3
cpack=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

command -v dpkg-deb >/dev/null || { echo "FAIL: dpkg-deb is missing" >&2; exit 1; }
arch=$(dpkg --print-architecture)
# A packager's tight umask must not leak into the modes of what the package installs.
(umask 077 && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; exit 1; }
deb="$work/out/wiregauge_${version}_${arch}.deb"
[[ -f "$deb" ]] || { echo "FAIL: no $(basename "$deb"):" "$work"/out/*.deb >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
while IFS='|' read -r name value; do
    [[ "$(field "$name")" == "$value" ]] || fail "$name is '$(field "$name")', expected '$value'"
done <<EOT
Package|wiregauge
Version|$version
Architecture|$arch
Section|x11
Priority|optional
Maintainer|the wireGauge authors
Recommends|fontconfig, fonts-dejavu-core
EOT
depends=$(field Depends | tr ',' '\n' | awk '{ print $1 }')
for library in libxcb1 libfreetype6; do
    grep -qx "$library" <<<"$depends" || fail "Depends lacks $library: $(field Depends)"
done
description=$(field Description)
[[ "$(head -n 1 <<<"$description")" == "network monitor dockapp for the Fluxbox slit" ]] ||
    fail "Description begins '$(head -n 1 <<<"$description")'"
[[ $(wc -l <<<"$description") -gt 1 ]] || fail "Description has no long text"
awk 'length > 79 { exit 1 }' <<<"$description" || fail "Description has lines over 79 characters"

expected="drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/wireGauge
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/wiregauge/
-rw-r--r-- root/root ./usr/share/doc/wiregauge/LICENSE
-rw-r--r-- root/root ./usr/share/doc/wiregauge/README.md
-rw-r--r-- root/root ./usr/share/doc/wiregauge/copyright
drwxr-xr-x root/root ./usr/share/doc/wiregauge/docs/
-rw-r--r-- root/root ./usr/share/doc/wiregauge/docs/dock-in-slit.png
-rw-r--r-- root/root ./usr/share/doc/wiregauge/docs/sizes-and-themes.png
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/wireGauge.1.gz
drwxr-xr-x root/root ./usr/share/menu/
-rw-r--r-- root/root ./usr/share/menu/wiregauge"
actual=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort -k3)
[[ "$actual" == "$expected" ]] || fail "package files differ"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"

mkdir "$work/tree"
dpkg-deb -x "$deb" "$work/tree"
cmp -s "$source/LICENSE" "$work/tree/usr/share/doc/wiregauge/copyright" || fail "copyright is not LICENSE"
gzip -dc "$work/tree/usr/share/man/man1/wireGauge.1.gz" | cmp -s "$source/man/wireGauge.1" - ||
    fail "the packed manual page is not man/wireGauge.1"
grep -qF 'command="/usr/bin/wireGauge"' "$work/tree/usr/share/menu/wiregauge" ||
    fail "the menu entry does not start /usr/bin/wireGauge"
exit "$failed"
