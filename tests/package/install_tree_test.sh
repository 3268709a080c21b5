#!/usr/bin/env bash
# `cmake --install` with DESTDIR and --prefix: exactly the program, its manual page and its
# documents (the README with the pictures it shows), with the modes a package needs. No Debian
# menu entry, not even under /usr: update-menus would skip it without the package installed.
# Usage: install_tree_test.sh BUILD_DIR SOURCE_DIR CMAKE
set -euo pipefail
build=$1
source=$2
cmake=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

for prefix in /usr /opt/wiregauge; do
    root="$work/root$(echo "$prefix" | tr / _)"
    # The files get the modes they need whatever the umask of whoever installs them.
    (umask 077 && DESTDIR="$root" "$cmake" --install "$build" --prefix "$prefix" >/dev/null)
    p=${prefix#/}

    expected="755 $p/bin/wireGauge
644 $p/share/doc/wiregauge/LICENSE
644 $p/share/doc/wiregauge/README.md
644 $p/share/doc/wiregauge/docs/dock-in-slit.png
644 $p/share/doc/wiregauge/docs/sizes-and-themes.png
644 $p/share/man/man1/wireGauge.1"
    actual=$(cd "$root" && find . ! -type d -printf '%m %P\n' | LC_ALL=C sort -k2)
    [[ "$actual" == "$expected" ]] ||
        fail "prefix $prefix: installed files differ"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"
    [[ -z "$(cd "$root" && find . ! -type d ! -type f)" ]] || fail "prefix $prefix: not only plain files"

    for pair in "man/wireGauge.1:$p/share/man/man1/wireGauge.1" \
                "README.md:$p/share/doc/wiregauge/README.md" \
                "LICENSE:$p/share/doc/wiregauge/LICENSE" \
                "docs/dock-in-slit.png:$p/share/doc/wiregauge/docs/dock-in-slit.png" \
                "docs/sizes-and-themes.png:$p/share/doc/wiregauge/docs/sizes-and-themes.png"; do
        cmp -s "$source/${pair%%:*}" "$root/${pair#*:}" || fail "prefix $prefix: ${pair#*:} is not ${pair%%:*}"
    done

    "$root/$p/bin/wireGauge" --help 2>/dev/null || fail "prefix $prefix: the installed binary does not run"
done
exit "$failed"
