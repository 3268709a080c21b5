#!/usr/bin/env bash
# wireGauge next to its peers and to two floors, each program on a private X server of its own
# (Xvfb with the same Fluxbox set-up on each) and watching the loopback of a network namespace
# of its own, all at once: wireGauge with its defaults twice (the two copies' ratio shows what
# the machine's noise alone makes of a figure), work_floor (the dock's work per sample written
# plainly on xcb and FreeType, with the dock's font), floor_dock (the dock's idle rhythm and
# nothing else), wmnet at its default (10 updates a second) and at 2-second updates, and wmnd
# at its default. Two phases: idle (nothing but the programs themselves on their interfaces),
# then a steady trickle of traffic sent into each program's namespace.
#
#   bench/side_by_side.sh [-n COUNT] [SECONDS] [BINARY]
#                                    (defaults: 5 rounds, 60 s per window, build/wireGauge)
#
# Each round starts every session afresh, in the opposite order to the round before, measures
# both phases and stops everything again (programs, then Fluxbox, then the X servers; a program
# that ends by another signal than the TERM it was sent is named). Per program and phase: its
# own CPU time per minute and that of its X server, and their sum; wake-ups per second of both,
# from /proc/PID/schedstat (time on the CPU, and the number of times it was put on a CPU);
# private dirty memory and the proportional set size (smaps_rollup: PSS shares each page among
# the processes that map it, so a library's pages count in part where other programs use them
# too) and peak resident memory (VmHWM) at the end of the phase.
# System calls per second are counted by perf (the raw_syscalls:sys_enter tracepoint) in a
# second window of the same length right after the first, so that counting costs nothing in the
# CPU figures; in that window the programs that pass every 200 ms and sample every 2 s (the
# dock, its copy and the work floor) are also looked at every 50 ms, and each pass seen alone
# gives its CPU time: the largest tenth are the sample passes, the rest the idle passes. The
# output gives each figure's median over the rounds and its range, then wireGauge's ratio to
# each other program, taken within each round, as a median and a range: the ratio to its own
# copy (A/A) is the noise to read every other ratio against. The raw figures are kept in
# bench/results/.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/headless.sh
source scripts/lib/headless.sh

usage() { echo "usage: bench/side_by_side.sh [-n COUNT] [SECONDS] [BINARY]" >&2; exit 2; }
count=5
while getopts n: option; do
  case $option in
    n) count=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
seconds=${1:-60}
binary=${2:-build/wireGauge}
[[ "$seconds" =~ ^[1-9][0-9]*$ && "$count" =~ ^[1-9][0-9]*$ ]] || usage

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
for tool in Xvfb fluxbox xdotool perf unshare nsenter ip; do
  command -v "$tool" >/dev/null || { echo "side_by_side: $tool is missing (run scripts/setup; perf is in linux-perf)" >&2; exit 1; }
done
# An existing build/ keeps its settings, so that switching between this and scripts/check
# (a Release build with Debian's flags) does not rebuild everything.
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build --parallel "$(nproc)" --target wireGauge floor_dock work_floor >/dev/null
[[ -x "$binary" ]] || { echo "side_by_side: no binary at $binary" >&2; exit 1; }
# A file just written stays dirty in the page cache until it is written back, and smaps counts
# the dirty pages of a program's own mapped file as its private dirty memory: written back
# first, a binary that was just linked counts what it would count on any other day.
sync -- "$binary" build/bench/work_floor build/bench/floor_dock

# shellcheck source=scripts/lib/isolate.sh
source scripts/lib/isolate.sh
isolate_init
((${#isolate[@]} > 0)) || echo "side_by_side: no network namespaces here: every program watches $isolate_where" >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/side_by_side.XXXXXX")
sessions=()
traffic=()
# Each session stops its own program, Fluxbox and X server when it is told to end.
stop_sessions() {
  local pid
  ((${#traffic[@]} == 0)) || headless_stop_groups "${traffic[@]}"
  traffic=()
  for pid in "${sessions[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${sessions[@]}"; do wait "$pid" 2>/dev/null || true; done
  sessions=()
}
stop_all() {
  stop_sessions
  rm -rf -- "$work"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# name and command line of each program; every one gets an empty HOME, so all run at their
# defaults. The work floor draws with the font the dock says it uses.
names=(wireGauge wireGauge-2 work-floor floor wmnet wmnet-2s wmnd)
commands=(
  "$binary --interface lo"
  "$binary --interface lo"
  "build/bench/work_floor FONT lo 96"
  "build/bench/floor_dock"
  "wmnet -W lo -D devstats -w"
  "wmnet -W lo -D devstats -w -d 2000000"
  "wmnd -I lo"
)
# The programs with the dock's rhythm (a pass every 200 ms, a sample every 2 s), whose passes
# are timed one by one.
paced=(wireGauge wireGauge-2 work-floor)

# A private X session in a subshell of its own (headless.sh keeps one session per shell): it
# writes the program's and its X server's pids to a file and then waits to be stopped.
start_session() {
  local i=$1
  shift
  (
    headless_start 640x480
    rm -rf "$work/home-$i"
    mkdir -p "$work/home-$i"
    HOME="$work/home-$i" headless_spawn "${isolate[@]}" "$@" </dev/null >"$work/out-$i" 2>&1
    echo "$! $headless_xvfb_pid" >"$work/pids-$i.tmp"
    mv "$work/pids-$i.tmp" "$work/pids-$i"
    while :; do headless_sleep 1; done
  ) &
  sessions+=($!)
}

wait_for_file() {
  local deadline=$((SECONDS + 60))
  until [[ -s $1 ]]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# The font wireGauge names, once its session has started.
wait_for_font() {
  local i=$1 deadline
  wait_for_file "$work/pids-$i" || { echo "side_by_side: no X session for wireGauge" >&2; exit 1; }
  deadline=$((SECONDS + 30))
  until font=$(sed -n 's/^wireGauge: using font //p' "$work/out-$i") && [[ -n $font ]]; do
    ((SECONDS < deadline)) || { echo "side_by_side: wireGauge named no font:" >&2; cat "$work/out-$i" >&2; exit 1; }
    sleep 0.1
  done
}

mkdir -p bench/results
raw="bench/results/side_by_side-$(date +%Y%m%d-%H%M%S).txt"
{
  echo "# side_by_side: $count rounds, $seconds s per window, an X server per program, lo in $isolate_where, $(nproc) CPUs, $(uname -r), $(date -Iseconds)"
  echo "# wireGauge $(git describe --always --dirty 2>/dev/null || echo unknown): $binary"
  echo "# round phase program metric value"
} >"$raw"

schedstat() { awk '{ print $1, $3 }' "/proc/$1/schedstat"; }
field_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/$3"; }
mkfifo "$work/never"

# Each pass seen alone: every 50 ms for the given seconds, the CPU time and run count of each
# given pid; where the count grew by exactly one, the time it grew by is one pass's cost. One
# "index nanoseconds" line per pass.
time_passes() {
  local seconds=$1 i cpu runs
  shift
  local -A last_cpu last_runs
  local end=$((SECONDS + seconds))
  exec 5<>"$work/never"
  while ((SECONDS < end)); do
    for i in "$@"; do
      read -r cpu _ runs <"/proc/${pids[$i]}/schedstat" || continue
      if [[ -n ${last_runs[$i]:-} ]] && ((runs == last_runs[$i] + 1)); then
        echo "$i $((cpu - last_cpu[$i]))"
      fi
      last_cpu[$i]=$cpu last_runs[$i]=$runs
    done
    read -r -t 0.05 -u 5 || true
  done
}

# One phase: the quiet window (schedstat), then the counting window (perf, and the passes).
measure() {
  local round=$1 phase=$2 i cpu runs server_cpu server_runs paced_indexes=() name
  local -a start_cpu start_runs start_server_cpu start_server_runs perf_pids
  for i in "${order[@]}"; do
    read -r "start_cpu[i]" "start_runs[i]" < <(schedstat "${pids[$i]}")
    read -r "start_server_cpu[i]" "start_server_runs[i]" < <(schedstat "${servers[$i]}")
  done
  sleep "$seconds"
  per_minute() { awk -v d="$1" -v s="$seconds" 'BEGIN { printf "%.2f", d / 1e6 * 60 / s }'; }
  per_second() { awk -v d="$1" -v s="$seconds" 'BEGIN { printf "%.2f", d / s }'; }
  for i in "${order[@]}"; do
    read -r cpu runs < <(schedstat "${pids[$i]}")
    read -r server_cpu server_runs < <(schedstat "${servers[$i]}")
    cpu=$((cpu - start_cpu[i])) server_cpu=$((server_cpu - start_server_cpu[i]))
    echo "$round $phase ${names[$i]} cpu_ms_per_min $(per_minute "$cpu")"
    echo "$round $phase ${names[$i]} server_cpu_ms_per_min $(per_minute "$server_cpu")"
    echo "$round $phase ${names[$i]} total_cpu_ms_per_min $(per_minute $((cpu + server_cpu)))"
    echo "$round $phase ${names[$i]} wakeups_per_s $(per_second $((runs - start_runs[i])))"
    echo "$round $phase ${names[$i]} server_wakeups_per_s $(per_second $((server_runs - start_server_runs[i])))"
    echo "$round $phase ${names[$i]} private_dirty_kb $(field_kb "${pids[$i]}" Private_Dirty smaps_rollup)"
    echo "$round $phase ${names[$i]} pss_kb $(field_kb "${pids[$i]}" Pss smaps_rollup)"
    echo "$round $phase ${names[$i]} peak_rss_kb $(field_kb "${pids[$i]}" VmHWM status)"
  done >>"$raw"
  for i in "${order[@]}"; do
    perf stat -e raw_syscalls:sys_enter -x, -o "$work/perf-$i" -p "${pids[$i]}" -- sleep "$seconds" &
    perf_pids+=($!)
    for name in "${paced[@]}"; do [[ ${names[$i]} == "$name" ]] && paced_indexes+=("$i"); done
  done
  time_passes "$seconds" "${paced_indexes[@]}" >"$work/passes"
  wait "${perf_pids[@]}"
  for i in "${order[@]}"; do
    local calls
    calls=$(awk -F, '/raw_syscalls:sys_enter/ { print ($1 ~ /^[0-9]+$/) ? $1 : 0 }' "$work/perf-$i")
    echo "$round $phase ${names[$i]} syscalls_per_s $(per_second "${calls:-0}")"
  done >>"$raw"
  # The largest tenth of a program's passes are its sample passes (one in ten), the rest its
  # idle passes; each figure is the median of its part, in microseconds.
  for i in "${paced_indexes[@]}"; do
    awk -v i="$i" '$1 == i { print $2 }' "$work/passes" | sort -n | awk -v prefix="$round $phase ${names[$i]}" '
      { cost[NR] = $1 }
      END {
        if (NR < 10) exit
        idle = int(NR * 9 / 10); sample = NR - idle
        printf "%s idle_pass_us %.1f\n", prefix, cost[int((idle + 1) / 2)] / 1000
        printf "%s sample_pass_us %.1f\n", prefix, cost[idle + int((sample + 1) / 2)] / 1000
      }'
  done >>"$raw"
}

# A trickle of traffic into each program's namespace, from the shell's builtins alone: 1000
# bytes to its loopback every 100 ms.
start_traffic() {
  local i
  for i in "${order[@]}"; do
    isolate_enter_prefix "${pids[$i]}"
    # shellcheck disable=SC2016 # the loop is the child shell's own text
    headless_spawn "${isolate_enter[@]}" bash -c '
      exec 3<>"$1" 4>/dev/udp/127.0.0.1/9
      payload=$(printf "%1000s" "")
      while true; do
        printf "%s" "$payload" >&4 2>/dev/null || true
        read -r -t 0.1 -u 3 || true
      done' trickle "$work/never"
    traffic+=("$!")
  done
}

font=""
for ((round = 1; round <= count; round++)); do
  # Odd rounds start and read the programs in the listed order, even rounds the other way.
  order=()
  for i in "${!names[@]}"; do
    if ((round % 2)); then order+=("$i"); else order=("$i" "${order[@]}"); fi
  done
  rm -f "$work"/pids-* "$work"/out-*
  for i in "${order[@]}"; do
    # shellcheck disable=SC2206 # the command lines are split on purpose
    command_line=(${commands[$i]})
    if [[ ${names[$i]} == work-floor ]]; then
      [[ -n $font ]] || wait_for_font 0
      command_line[1]=$font
    fi
    start_session "$i" "${command_line[@]}"
  done
  [[ -n $font ]] || wait_for_font 0
  pids=() servers=()
  for i in "${order[@]}"; do
    wait_for_file "$work/pids-$i" || { echo "side_by_side: no X session for ${names[$i]}" >&2; exit 1; }
    read -r "pids[i]" "servers[i]" <"$work/pids-$i"
  done
  sleep 5 # start-up is over: fonts read, windows mapped, the first frames drawn
  for i in "${order[@]}"; do
    kill -0 "${pids[$i]}" 2>/dev/null || {
      echo "side_by_side: ${names[$i]} did not keep running:" >&2
      cat "$work/out-$i" >&2
      exit 1
    }
  done

  echo "side_by_side: round $round of $count: idle, ${seconds}s and ${seconds}s for the system calls and passes" >&2
  measure "$round" idle
  start_traffic
  echo "side_by_side: round $round of $count: traffic, ${seconds}s and ${seconds}s for the system calls and passes" >&2
  measure "$round" traffic
  for i in "${order[@]}"; do
    kill -0 "${pids[$i]}" 2>/dev/null || { echo "side_by_side: ${names[$i]} ended during the run:" >&2; cat "$work/out-$i" >&2; exit 1; }
  done
  stop_sessions
done

# Each figure's median and range over the rounds, then wireGauge's ratios to the others,
# taken round by round.
awk -v names="${names[*]}" '
  function sort_values(list, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
  }
  function median(list, n) { return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2 }
  /^#/ { next }
  {
    value[$1, $2, $3, $4] = $5; if (!($1 in rounds)) { rounds[$1] = 1; round_count++ }
    if (!(($2, $4) in seen)) { seen[$2, $4] = 1; order[++rows] = $2 SUBSEP $4 }
  }
  END {
    n = split(names, program, " ")
    printf "medians over %d rounds, [min-max]\n", round_count
    printf "%-8s %-21s", "phase", "metric"
    for (p = 1; p <= n; p++) printf " %22s", program[p]
    printf "\n"
    for (r = 1; r <= rows; r++) {
      split(order[r], key, SUBSEP)
      printf "%-8s %-21s", key[1], key[2]
      for (p = 1; p <= n; p++) {
        k = 0; delete list
        for (round in rounds) if ((round, key[1], program[p], key[2]) in value) list[++k] = value[round, key[1], program[p], key[2]] + 0
        if (k == 0) { printf " %22s", "-"; continue }
        sort_values(list, k)
        printf " %22s", sprintf("%.2f [%.2f-%.2f]", median(list, k), list[1], list[k])
      }
      printf "\n"
    }
    printf "\nwireGauge / each program, round by round: median [min-max]; wireGauge-2 is the A/A pair\n"
    printf "%-8s %-21s", "phase", "metric"
    for (p = 2; p <= n; p++) printf " %22s", program[p]
    printf "\n"
    for (r = 1; r <= rows; r++) {
      split(order[r], key, SUBSEP)
      printf "%-8s %-21s", key[1], key[2]
      for (p = 2; p <= n; p++) {
        k = 0; delete list
        for (round in rounds) {
          if (!((round, key[1], program[p], key[2]) in value)) continue
          other = value[round, key[1], program[p], key[2]] + 0
          if (other > 0) list[++k] = value[round, key[1], program[1], key[2]] / other
        }
        if (k == 0) { printf " %22s", "-"; continue }
        sort_values(list, k)
        printf " %22s", sprintf("%.2f [%.2f-%.2f]", median(list, k), list[1], list[k])
      }
      printf "\n"
    }
  }' "$raw"
echo "raw figures: $raw"
