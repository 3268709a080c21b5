#!/usr/bin/env bash
# The manual page: clean under groff's and mandoc's checks, of this version, and with an entry
# for every option the help text lists and every key the written config file holds.
# Usage: man_page_test.sh MAN_PAGE BINARY VERSION
set -euo pipefail
page=$1
binary=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

for tool in groff mandoc; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
groff_out=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed"
[[ -z "$groff_out" ]] || fail "groff -man -ww -z:"$'\n'"$groff_out"
mandoc_out=$(mandoc -T lint -W all "$page" 2>&1) || fail "mandoc failed"
[[ -z "$mandoc_out" ]] || fail "mandoc -T lint:"$'\n'"$mandoc_out"

grep -q "^\.TH WIREGAUGE 1 [^ ]* \"wireGauge $version\"" "$page" || fail ".TH does not name wireGauge $version"

# The first word of each tag (the line after .TP) of a section, as the page spells it.
tags_of() {
    awk -v section="$1" '
        /^\.SH / { inside = ($0 == ".SH " section) }
        inside && previous == ".TP" { print $2 }
        { previous = $0 }' "$page"
}

option_tags=$(tags_of OPTIONS)
options=$("$binary" --help 2>&1 | sed -nE 's/^  (--[a-z-]+).*/\1/p')
[[ -n "$options" ]] || fail "no options in the help text"
for option in $options; do
    grep -qxF "${option//-/\\-}" <<<"$option_tags" || fail "OPTIONS has no entry for $option"
done

key_tags=$(tags_of 'CONFIGURATION FILE')
HOME="$work" "$binary" --write-config "$work/config" 2>/dev/null
keys=$(sed -nE 's/^(# )?([a-z_]+) =.*/\2/p' "$work/config")
[[ -n "$keys" ]] || fail "no keys in the written config file"
for key in $keys; do
    grep -qxF "$key" <<<"$key_tags" || fail "CONFIGURATION FILE has no entry for $key"
done
exit "$failed"
