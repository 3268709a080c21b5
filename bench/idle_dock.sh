#!/usr/bin/env bash
# Measures the whole running dock while it idles under Xvfb.
#
#   bench/idle_dock.sh [BINARY] [SECONDS]    (defaults: build/wireGauge, 60)
#
# First the dock as a user runs it (sampling every 2 s): CPU time per minute and peak resident
# memory from /proc with no tracer attached, then its system calls with strace over a second
# window of the same length (a tracer would inflate the CPU figure). Then a dock that never
# samples (interval = 3600), so that only empty loop passes remain: their system calls, and
# with gdb installed, their heap allocations. The dock watches the loopback of a network
# namespace of its own, which nothing else uses.
set -euo pipefail
cd "$(dirname "$0")/.."

binary=${1:-build/wireGauge}
seconds=${2:-60}
for tool in Xvfb strace; do
  command -v "$tool" >/dev/null || { echo "idle_dock: $tool is missing (run scripts/setup)" >&2; exit 1; }
done
[[ -x "$binary" ]] || { echo "idle_dock: no binary at $binary (build first)" >&2; exit 1; }

# shellcheck source=scripts/lib/headless.sh
source scripts/lib/headless.sh
# shellcheck source=scripts/lib/isolate.sh
source scripts/lib/isolate.sh
isolate_init
headless_start_xvfb 640x480
work=$headless_dir
dock_pid=

font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
args=(--interface lo --quiet)
[[ -r "$font" ]] && args+=(--font "$font")

# Starts a dock with the given config text under a fresh HOME; start-up (font, first frame)
# is over before any measurement begins.
start_dock() {
  [[ -n "$dock_pid" ]] && headless_stop_group "$dock_pid"
  local home="$work/home$1"
  mkdir -p "$home/.config/wireGauge"
  printf '%s\n' "$2" >"$home/.config/wireGauge/config"
  HOME="$home" headless_spawn "${isolate[@]}" "$binary" "${args[@]}" </dev/null 2>"$home/stderr"
  dock_pid=$!
  sleep 2
  kill -0 "$dock_pid" 2>/dev/null || { echo "idle_dock: the dock did not start:" >&2; cat "$home/stderr" >&2; exit 1; }
}

# strace -c rows: % time, seconds, usecs/call, calls, [errors,] syscall.
count_syscalls() {
  timeout -s INT "$seconds" strace -c -f -p "$dock_pid" -o "$work/syscalls" 2>/dev/null || true
  total_calls=$(awk '$NF == "total" { print $4 }' "$work/syscalls")
  echo "  system calls:    ${total_calls} in ${seconds}s = $(awk -v c="$total_calls" -v s="$seconds" 'BEGIN { printf "%.1f", c / s }') per second"
  awk 'NR > 2 && $1 !~ /^-/ && $NF != "total" { printf "    %-18s %s\n", $NF, $4 }' "$work/syscalls"
}

start_dock 1 "# defaults: interval 2, size 96"
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$dock_pid/stat"; }
start=$(cpu_ticks)
sleep "$seconds"
end=$(cpu_ticks)
echo "idle dock, defaults (interval 2 s, size 96), ${seconds}s per measurement, Xvfb $DISPLAY"
echo "  watching lo in $isolate_where"
echo "  CPU time:        $(( (end - start) * 1000 * 60 / ticks / seconds )) ms per minute (clock tick $((1000 / ticks)) ms)"
echo "  peak RSS:        $(awk '/^VmHWM/ { print $2, $3 }' "/proc/$dock_pid/status")"
count_syscalls

start_dock 2 "interval = 3600"
echo "empty passes only (interval = 3600)"
count_syscalls
if command -v gdb >/dev/null; then
  cat >"$work/count_malloc.gdb" <<'GDB'
set pagination off
set $n = 0
break malloc
commands
silent
set $n = $n + 1
continue
end
continue
printf "allocations %d\n", $n
detach
quit
GDB
  allocations=$(timeout -s INT "$seconds" gdb -q -p "$dock_pid" -x "$work/count_malloc.gdb" 2>/dev/null \
    | awk '/^allocations/ { print $2 }' || true)
  echo "  heap allocations: ${allocations:-?} in ${seconds}s"
fi
