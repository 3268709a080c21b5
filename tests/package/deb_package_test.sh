#!/usr/bin/env bash
# `cpack -G DEB`: the package's file name, control fields, files and maintainer scripts, and
# lintian's verdict: no error, no warning and, for a hardened build, no hardening tag.
# Usage: deb_package_test.sh BUILD_DIR SOURCE_DIR VERSION CPACK hardened|sanitized|unhardened
# An unhardened tree ends with status 77, which CTest shows as skipped, once all else passed.
set -euo pipefail
build=$1
source=$2
version=$3
cpack=$4
hardening=${5:-hardened}
# A sanitizer build is never shipped and goes without the hardening flags (fortified functions
# hide faults from the sanitizers), and a Debug build has none of them (they need the
# optimiser), so their packages are held to everything else.
rejected='^[EW]: |hardening'
[[ $hardening == hardened ]] || rejected='^[EW]: '
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

for tool in dpkg-deb lintian; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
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
Maintainer|$(sed -n 's/^WIREGAUGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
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
-rw-r--r-- root/root ./usr/share/doc/wiregauge/README.md
-rw-r--r-- root/root ./usr/share/doc/wiregauge/changelog.gz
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
doc="$work/tree/usr/share/doc/wiregauge"
# The machine-readable copyright carries LICENSE's text after its copyright line, each line
# indented by one space and each empty line written as " .".
copyright_licence=$(sed -n '/^License: Expat$/,$p' "$doc/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')
[[ "$(head -n 1 "$doc/copyright")" == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "copyright is not in the machine-readable format"
grep -qxF "Copyright: $(sed -n 's/^Copyright (c) //p' "$source/LICENSE")" "$doc/copyright" ||
    fail "copyright lacks LICENSE's copyright line"
[[ "$copyright_licence" == "$(tail -n +5 "$source/LICENSE")" ]] ||
    fail "the licence in copyright is not LICENSE's"$'\n'"$(diff <(tail -n +5 "$source/LICENSE") <(echo "$copyright_licence"))"

# Compressed as Debian wants and reproducibly: no name and no time in the gzip header.
for packed in usr/share/man/man1/wireGauge.1.gz usr/share/doc/wiregauge/changelog.gz; do
    gzip -dc "$work/tree/$packed" | gzip -9n | cmp -s - "$work/tree/$packed" || fail "$packed is not packed with gzip -9n"
done
gzip -dc "$work/tree/usr/share/man/man1/wireGauge.1.gz" | cmp -s "$source/man/wireGauge.1" - ||
    fail "the packed manual page is not man/wireGauge.1"
[[ "$(gzip -dc "$doc/changelog.gz" | head -n 1)" == "wiregauge ($version) unstable; urgency=medium" ]] ||
    fail "the changelog does not begin with version $version"

menu="?package(wiregauge):needs=\"X11\" section=\"Applications/System/Monitoring\" title=\"wireGauge\" command=\"/usr/bin/wireGauge\""
[[ "$(cat "$work/tree/usr/share/menu/wiregauge")" == "$menu" ]] ||
    fail "the menu entry is"$'\n'"$(cat "$work/tree/usr/share/menu/wiregauge")"$'\n'"expected"$'\n'"$menu"

# postinst (on configure) and postrm run update-menus when it is there, and succeed when not.
dpkg-deb -e "$deb" "$work/control"
mkdir "$work/bin"
printf '#!/bin/sh\necho called >>"%s"\n' "$work/update-menus.calls" >"$work/bin/update-menus"
chmod 755 "$work/bin/update-menus"
while IFS='|' read -r script argument calls; do
    [[ "$(stat -c %a "$work/control/$script")" == 755 ]] || fail "$script has mode $(stat -c %a "$work/control/$script")"
    : >"$work/update-menus.calls"
    PATH="$work/bin:/usr/bin:/bin" "$work/control/$script" "$argument" || fail "$script $argument failed"
    made=$(wc -l <"$work/update-menus.calls")
    [[ "$made" == "$calls" ]] || fail "$script $argument called update-menus $made times, not $calls"
    # No update-menus at all, as when the menu package is not installed: not an error.
    PATH="/nonexistent" /bin/sh "$work/control/$script" "$argument" || fail "$script $argument fails without update-menus"
done <<EOT
postinst|configure|1
postinst|abort-upgrade|0
postrm|remove|1
postrm|purge|1
EOT

# Root is warned about on standard error; the tags are on standard output.
lintian --pedantic --display-info --fail-on none "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" ||
    { cat "$work/lintian.err" >&2; fail "lintian did not run"; }
if grep -qE "$rejected" "$work/lintian.txt"; then
    fail "lintian --pedantic:"$'\n'"$(cat "$work/lintian.txt")"
fi
if [[ $failed == 0 && $hardening == unhardened ]]; then
    echo "SKIP: the hardening was not checked: this tree is not hardened, as" \
        "packaging/hardening.cmake hardens optimised builds only (Release, RelWithDebInfo," \
        "MinSizeRel); the rest of the package passed"
    exit 77
fi
exit "$failed"
