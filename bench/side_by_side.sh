#!/usr/bin/env bash
# wireGauge next to its peers and to two floors, each program on a private X server of its own
# (Xvfb with the same Fluxbox set-up on each), all at once: wireGauge with its defaults on lo,
# work_floor (the dock's work per sample written plainly on xcb and FreeType, with the dock's
# font), floor_dock (the dock's idle rhythm and nothing else), wmnet at its default (10 updates a
# second) and at 2-second updates, and wmnd at its default. Two phases: idle, then a steady
# trickle of loopback traffic.
#
#   bench/side_by_side.sh [SECONDS] [BINARY]    (defaults: 60 per phase, build/wireGauge)
#
# Per program and phase: its own CPU time per minute and that of its X server, and their sum;
# wake-ups per second of both, from /proc/PID/schedstat (time on the CPU, and the number of
# times it was put on a CPU); private dirty memory (smaps_rollup) and peak resident memory
# (VmHWM) at the end of the phase. System calls per second are counted by perf (the
# raw_syscalls:sys_enter tracepoint) in a second window of the same length right after the
# first, so that counting costs nothing in the CPU figures. The table gives wireGauge's figures
# as ratios to each of the others; the raw figures are kept in bench/results/.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/headless.sh
source scripts/lib/headless.sh

seconds=${1:-60}
binary=${2:-build/wireGauge}
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/side_by_side.sh [SECONDS] [BINARY]" >&2; exit 2; }

# The peers and the core X font ("fixed") that wmnet draws its label with; only this benchmark
# needs them.
missing=()
for package in wmnet wmnd xfonts-base; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "side_by_side: installing ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
for tool in Xvfb fluxbox xdotool perf; do
  command -v "$tool" >/dev/null || { echo "side_by_side: $tool is missing (run scripts/setup; perf is in linux-perf)" >&2; exit 1; }
done
# An existing build/ keeps its settings, so that switching between this and scripts/check
# (a Release build with Debian's flags) does not rebuild everything.
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build --parallel "$(nproc)" --target wireGauge floor_dock work_floor >/dev/null
[[ -x "$binary" ]] || { echo "side_by_side: no binary at $binary" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/side_by_side.XXXXXX")
sessions=()
traffic_pid=""
# Each session stops its own programs, Fluxbox and X server when it is told to end.
stop_all() {
  local pid
  [[ -n "$traffic_pid" ]] && headless_stop_group "$traffic_pid"
  for pid in "${sessions[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${sessions[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf -- "$work"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# name and command line of each program; every one gets an empty HOME, so all run at their
# defaults. The work floor draws with the font the dock says it uses.
names=(wireGauge work-floor floor wmnet wmnet-2s wmnd)
commands=(
  "$binary --interface lo"
  "build/bench/work_floor FONT lo 96"
  "build/bench/floor_dock"
  "wmnet -W lo -D devstats -w"
  "wmnet -W lo -D devstats -w -d 2000000"
  "wmnd -I lo"
)

# A private X session in a subshell of its own (headless.sh keeps one session per shell): it
# writes the program's and its X server's pids to a file and then waits to be stopped.
start_session() {
  local i=$1
  shift
  (
    headless_start 640x480
    mkdir -p "$work/home-$i"
    HOME="$work/home-$i" headless_spawn "$@" </dev/null >"$work/out-$i" 2>&1
    echo "$! $headless_xvfb_pid" >"$work/pids-$i.tmp"
    mv "$work/pids-$i.tmp" "$work/pids-$i"
    while :; do headless_sleep 1; done
  ) &
  sessions+=($!)
}

wait_for_file() {
  local deadline=$((SECONDS + 30))
  until [[ -s $1 ]]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

font=""
for i in "${!names[@]}"; do
  # shellcheck disable=SC2206 # the command lines are split on purpose
  command_line=(${commands[$i]})
  if [[ ${names[$i]} == work-floor ]]; then
    command_line[1]=$font
  fi
  start_session "$i" "${command_line[@]}"
  if [[ ${names[$i]} == wireGauge ]]; then
    wait_for_file "$work/pids-$i" || { echo "side_by_side: no X session for wireGauge" >&2; exit 1; }
    deadline=$((SECONDS + 30))
    until font=$(sed -n 's/^wireGauge: using font //p' "$work/out-$i") && [[ -n $font ]]; do
      ((SECONDS < deadline)) || { echo "side_by_side: wireGauge named no font:" >&2; cat "$work/out-$i" >&2; exit 1; }
      sleep 0.1
    done
  fi
done
pids=() servers=()
for i in "${!names[@]}"; do
  wait_for_file "$work/pids-$i" || { echo "side_by_side: no X session for ${names[$i]}" >&2; exit 1; }
  read -r "pids[i]" "servers[i]" <"$work/pids-$i"
done
sleep 5 # start-up is over: fonts read, windows mapped, the first frames drawn
for i in "${!names[@]}"; do
  kill -0 "${pids[$i]}" 2>/dev/null || {
    echo "side_by_side: ${names[$i]} did not keep running:" >&2
    cat "$work/out-$i" >&2
    exit 1
  }
done

mkdir -p bench/results
raw="bench/results/side_by_side-$(date +%Y%m%d-%H%M%S).txt"
{
  echo "# side_by_side: $seconds s per phase, an X server per program, $(nproc) CPUs, $(uname -r), $(date -Iseconds)"
  echo "# wireGauge $(git describe --always --dirty 2>/dev/null || echo unknown): $binary"
  echo "# phase program metric value"
} >"$raw"

schedstat() { awk '{ print $1, $3 }' "/proc/$1/schedstat"; }
field_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/$3"; }

# One phase: the quiet window (schedstat), then the counting window (perf).
measure() {
  local phase=$1 i cpu runs server_cpu server_runs
  local -a start_cpu start_runs start_server_cpu start_server_runs perf_pids
  for i in "${!names[@]}"; do
    read -r "start_cpu[i]" "start_runs[i]" < <(schedstat "${pids[$i]}")
    read -r "start_server_cpu[i]" "start_server_runs[i]" < <(schedstat "${servers[$i]}")
  done
  sleep "$seconds"
  per_minute() { awk -v d="$1" -v s="$seconds" 'BEGIN { printf "%.2f", d / 1e6 * 60 / s }'; }
  per_second() { awk -v d="$1" -v s="$seconds" 'BEGIN { printf "%.2f", d / s }'; }
  for i in "${!names[@]}"; do
    read -r cpu runs < <(schedstat "${pids[$i]}")
    read -r server_cpu server_runs < <(schedstat "${servers[$i]}")
    cpu=$((cpu - start_cpu[i])) server_cpu=$((server_cpu - start_server_cpu[i]))
    echo "$phase ${names[$i]} cpu_ms_per_min $(per_minute "$cpu")"
    echo "$phase ${names[$i]} server_cpu_ms_per_min $(per_minute "$server_cpu")"
    echo "$phase ${names[$i]} total_cpu_ms_per_min $(per_minute $((cpu + server_cpu)))"
    echo "$phase ${names[$i]} wakeups_per_s $(per_second $((runs - start_runs[i])))"
    echo "$phase ${names[$i]} server_wakeups_per_s $(per_second $((server_runs - start_server_runs[i])))"
    echo "$phase ${names[$i]} private_dirty_kb $(field_kb "${pids[$i]}" Private_Dirty smaps_rollup)"
    echo "$phase ${names[$i]} peak_rss_kb $(field_kb "${pids[$i]}" VmHWM status)"
  done >>"$raw"
  for i in "${!names[@]}"; do
    perf stat -e raw_syscalls:sys_enter -x, -o "$work/perf-$i" -p "${pids[$i]}" -- sleep "$seconds" &
    perf_pids+=($!)
  done
  wait "${perf_pids[@]}"
  for i in "${!names[@]}"; do
    local calls
    calls=$(awk -F, '/raw_syscalls:sys_enter/ { print ($1 ~ /^[0-9]+$/) ? $1 : 0 }' "$work/perf-$i")
    echo "$phase ${names[$i]} syscalls_per_s $(per_second "${calls:-0}")"
  done >>"$raw"
}

echo "side_by_side: idle, ${seconds}s and ${seconds}s for the system calls" >&2
measure idle

# A trickle of loopback traffic from the shell's builtins alone: 1000 bytes every 100 ms.
mkfifo "$work/never"
# shellcheck disable=SC2016 # the loop is the child shell's own text
headless_spawn bash -c '
  exec 3<>"$1" 4>/dev/udp/127.0.0.1/9
  payload=$(printf "%1000s" "")
  while true; do
    printf "%s" "$payload" >&4 2>/dev/null || true
    read -r -t 0.1 -u 3 || true
  done' trickle "$work/never"
traffic_pid=$!
echo "side_by_side: loopback traffic, ${seconds}s and ${seconds}s for the system calls" >&2
measure traffic
headless_stop_group "$traffic_pid"
traffic_pid=""

for i in "${!names[@]}"; do
  kill -0 "${pids[$i]}" 2>/dev/null || { echo "side_by_side: ${names[$i]} ended during the run:" >&2; cat "$work/out-$i" >&2; exit 1; }
done

# The table: each metric of each phase, the programs' figures, then wireGauge's as ratios.
awk -v names="${names[*]}" '
  /^#/ { next }
  { value[$1, $2, $3] = $4; if (!(($1, $3) in seen)) { seen[$1, $3] = 1; order[++rows] = $1 SUBSEP $3 } }
  END {
    n = split(names, program, " ")
    printf "%-8s %-17s", "phase", "metric"
    for (i = 1; i <= n; i++) printf " %10s", program[i]
    for (i = 2; i <= n; i++) printf " %11s", "wG/" program[i]
    printf "\n"
    for (r = 1; r <= rows; r++) {
      split(order[r], key, SUBSEP)
      printf "%-8s %-17s", key[1], key[2]
      for (i = 1; i <= n; i++) printf " %10s", value[key[1], program[i], key[2]]
      base = value[key[1], program[1], key[2]]
      for (i = 2; i <= n; i++) {
        other = value[key[1], program[i], key[2]]
        if (other > 0) printf " %11.2f", base / other; else printf " %11s", "-"
      }
      printf "\n"
    }
  }' "$raw"
echo "raw figures: $raw"
