#!/usr/bin/env bash
# Instructions per steady redraw of the dock face, counted by callgrind in the running dock.
#
#   bench/redraw_instructions.sh [BINARY] [REDRAWS]    (defaults: build/wireGauge, 8)
#
# For each window size the dock runs under callgrind on a private Xvfb, watching an idle
# loopback interface with `interval = 1`, so it redraws once a second. Counting is on only
# inside draw_face. Once start-up and the first redraw (cold caches, first use of every code
# path) are over, the counters are zeroed; after about REDRAWS more redraws they are dumped,
# and the figure printed is draw_face's inclusive count divided by its number of calls. Instruction counts do not depend on the machine's load, so runs on different days
# compare directly. Also printed: the private dirty memory of the same dock without valgrind
# (/proc/PID/smaps_rollup), after the same number of redraws.
set -euo pipefail
cd "$(dirname "$0")/.."

binary=${1:-build/wireGauge}
redraws=${2:-8}
for tool in Xvfb valgrind callgrind_control; do
  command -v "$tool" >/dev/null || { echo "redraw_instructions: $tool is missing (run scripts/setup)" >&2; exit 1; }
done
[[ -x "$binary" ]] || { echo "redraw_instructions: no binary at $binary (build first)" >&2; exit 1; }
# A binary just linked is dirty in the page cache until written back, and would count as the
# dock's own private dirty memory.
sync -- "$binary"

# shellcheck source=scripts/lib/headless.sh
source scripts/lib/headless.sh
headless_start_xvfb 320x240
work=$headless_dir
dock_pid=

font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
home="$work/home"
mkdir -p "$home/.config/wireGauge"
printf 'interval = 1\n' >"$home/.config/wireGauge/config"
args=(--interface lo --quiet)
[[ -r "$font" ]] && args+=(--font "$font")

# shellcheck source=scripts/lib/isolate.sh
source scripts/lib/isolate.sh
isolate_init

stop_dock() {
  headless_stop_group "$dock_pid"
  dock_pid=
}

# draw_face's calls and inclusive count in a profile: every call line that names it (by name
# the first time the profile mentions it, then by its number alone), followed by the count
# line of each call site.
redraw_counts() {
  awk 'match($0, /^c?fn=\([0-9]+\) draw_face\(/) { id = substr($0, index($0, "("), RLENGTH - index($0, "(") - 10) }
       /^cfn=/ { in_call = (id != "" && index($0, "cfn=" id) == 1); next }
       in_call && /^calls=/ { split($1, c, "="); calls += c[2]; next }
       in_call { cost += $2; in_call = 0 }
       END { print calls + 0, cost + 0 }' "$1"
}

echo "draw_face per steady redraw (callgrind, idle lo in $isolate_where, the first redraw left out)"
printf '  %-5s %8s %14s %16s\n' size redraws instructions "private dirty"
for size in 64 96 128; do
  out="$work/callgrind.$size"
  HOME="$home" headless_spawn "${isolate[@]}" valgrind --tool=callgrind --callgrind-out-file="$out" \
    --collect-atstart=no --toggle-collect='draw_face*' \
    "$binary" "${args[@]}" --size "$size" </dev/null 2>"$work/valgrind.$size"
  dock_pid=$!
  # Each dump writes the next profile ($out.1, $out.2, ...) and zeroes the counters. A dump
  # may land in the middle of a redraw (callgrind_control does not wait for the dock to
  # sleep), so the measurement starts and ends at a quiet dump: one that holds no instruction
  # of draw_face, which means no redraw was cut by the dump before it. The first quiet dump
  # after the first redraw leaves out start-up and that redraw, however long they take.
  dumps=0
  dump_profile() {
    kill -0 "$dock_pid" 2>/dev/null || { echo "redraw_instructions: the dock stopped:" >&2; cat "$work/valgrind.$size" >&2; exit 1; }
    callgrind_control -d "$dock_pid" >>"$work/control.$size" 2>&1
    dumps=$((dumps + 1))
    for ((waited = 0; waited < 100; waited++)); do
      [[ -s "$out.$dumps" ]] && { read -r calls cost < <(redraw_counts "$out.$dumps"); return; }
      sleep 0.1
    done
    echo "redraw_instructions: callgrind wrote no profile at size $size:" >&2
    cat "$work/control.$size" >&2
    exit 1
  }
  redrawn=0
  while :; do
    (( dumps < 300 )) || { echo "redraw_instructions: no quiet moment after the first redraw at size $size" >&2; exit 1; }
    sleep 0.2
    dump_profile
    (( calls > 0 )) && redrawn=1
    (( redrawn && cost == 0 )) && break
  done
  sleep "$redraws"
  total_calls=0 total_cost=0
  while :; do
    (( dumps < 600 )) || { echo "redraw_instructions: no quiet moment to end on at size $size" >&2; exit 1; }
    dump_profile
    total_calls=$((total_calls + calls)) total_cost=$((total_cost + cost))
    (( cost == 0 )) && break
    sleep 0.2
  done
  stop_dock
  (( total_calls > 0 )) || { echo "redraw_instructions: no redraw was counted at size $size" >&2; exit 1; }

  # The same dock without valgrind, for its memory after the same redraws.
  HOME="$home" headless_spawn "${isolate[@]}" "$binary" "${args[@]}" --size "$size" </dev/null 2>/dev/null
  dock_pid=$!
  sleep $((redraws + 1))
  dirty=$(awk '/^Private_Dirty:/ { print $2 " kB" }' "/proc/$dock_pid/smaps_rollup")
  stop_dock

  printf '  %-5s %8d %14d %16s\n' "$size" "$total_calls" $((total_cost / total_calls)) "$dirty"
done
