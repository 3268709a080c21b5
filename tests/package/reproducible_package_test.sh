#!/usr/bin/env bash
# One built tree packed twice, at two different seconds and with no SOURCE_DATE_EPOCH, gives the
# same .deb byte for byte, and its entries carry the date of CHANGELOG.md's newest section. What
# a build in another folder would change is checked without a second build: an optimised build's
# program names neither the source folder nor the build folder (in its debug information, or in
# the build ID hashed over it).
# Usage: reproducible_package_test.sh BUILD_DIR SOURCE_DIR CPACK CONFIG
set -euo pipefail
build=$1
source=$2
cpack=$3
config=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pack() {
  (unset SOURCE_DATE_EPOCH && cd "$work" &&
    "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/$1" >"$work/$1.log" 2>&1) ||
    { cat "$work/$1.log" >&2; exit 1; }
  debs=("$work/$1"/*.deb)
  [[ -f ${debs[0]} ]] || { echo "FAIL: cpack made no package in $1" >&2; exit 1; }
}

pack first
first=${debs[0]}
# The second pack starts at a later second than the first, so the build time could show.
started=$(date +%s)
deadline=$((SECONDS + 10))
while [[ $(date +%s) == "$started" ]]; do
  ((SECONDS < deadline)) || { echo "FAIL: the clock did not move" >&2; exit 1; }
  sleep 0.05
done
pack second
second=${debs[0]}

failed=0
case $config in
  Release | RelWithDebInfo | MinSizeRel)
    for folder in "$source" "$build"; do
      if grep -q -a -F -- "$folder" "$build/wireGauge"; then
        echo "FAIL: $build/wireGauge names the folder $folder, so a build elsewhere differs" >&2
        failed=1
      fi
    done
    ;;
  *) echo "a ${config:-plain} build keeps its folders' paths for the debugger: not checked" ;;
esac
cmp -s "$first" "$second" || { echo "FAIL: two packs of one tree differ: $(cmp "$first" "$second")" >&2; failed=1; }

date=$(sed -n 's/^## [^ ]* (\([0-9-]*\)).*/\1/p' "$source/CHANGELOG.md" | head -n 1)
expected=$(date -u -d "$date" +%s)
while read -r stamp name; do
  [[ $stamp == "$expected" ]] || { echo "FAIL: $name has the time $stamp, expected $expected ($date)" >&2; failed=1; }
done < <(dpkg-deb --fsys-tarfile "$first" | tar -tv --full-time --numeric-owner |
  awk '{ print $4 "T" $5, $6 }' | while read -r when name; do echo "$(date -u -d "${when/T/ } UTC" +%s) $name"; done)
exit "$failed"
