#!/usr/bin/env bash
# Instructions per sample, the dock against the work floor, each program and its X server apart,
# counted by callgrind: the figure to hold the dock to, since instruction counts do not move with
# the machine's load the way CPU times do.
#
#   bench/sample_instructions.sh [SAMPLES] [BINARY]    (defaults: 15, build/wireGauge)
#
# Each program runs alone at its defaults (96 px, 2-second interval) on a private Xvfb, both
# under callgrind, watching a loopback nobody uses (a network namespace of its own where that
# is permitted). After the first frame, a window of about SAMPLES sample periods is counted: it
# opens and closes a second after a frame, halfway between two samples, so that it cuts no
# sample in two. A period is one sample pass and the nine idle passes until the next. Printed:
# instructions per period of the program and of its server, wireGauge's as ratios to the work
# floor's, and where each program spends them (self cost per function, per period). The
# program's figure stays within a few percent from run to run; the server's also holds what the
# server does on its own, and moves by up to a fifth, so compare it over several runs.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/headless.sh
source scripts/lib/headless.sh

samples=${1:-15}
binary=${2:-build/wireGauge}
[[ "$samples" =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/sample_instructions.sh [SAMPLES] [BINARY]" >&2; exit 2; }
for tool in Xvfb valgrind callgrind_control; do
  command -v "$tool" >/dev/null || { echo "sample_instructions: $tool is missing (run scripts/setup)" >&2; exit 1; }
done
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build --parallel "$(nproc)" --target wireGauge work_floor >/dev/null
[[ -x "$binary" ]] || { echo "sample_instructions: no binary at $binary" >&2; exit 1; }

headless_dir=$(mktemp -d "${TMPDIR:-/tmp}/sample_instructions.XXXXXX")
work=$headless_dir
trap headless_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# shellcheck source=scripts/lib/isolate.sh
source scripts/lib/isolate.sh
isolate_init

# One pass over callgrind profiles: the instructions, the PutImage requests made (one per
# frame), and each function's self cost as "object function cost". Names are compressed to
# "(id)" after their first mention in a file, and the cost line after a calls= line is the
# call's inclusive cost, not the caller's own.
profile_figures() {
  awk '
    FNR == 1 { delete name; object = ""; fn = ""; after_call = 0; to_put = 0 }
    function named(kind, text,   id) {
      if (match(text, /^\([0-9]+\)/)) {
        id = substr(text, 1, RLENGTH)
        if (length(text) > RLENGTH) name[kind, id] = substr(text, RLENGTH + 2)
        return name[kind, id]
      }
      return text
    }
    /^ob=/ { object = named("ob", substr($0, 4)); next }
    /^cob=/ { named("ob", substr($0, 5)); next }
    /^fn=/ { fn = named("fn", substr($0, 4)); next }
    /^cfn=/ { to_put = (named("fn", substr($0, 5)) == "xcb_put_image"); next }
    /^calls=/ { split($1, c, "="); if (to_put) puts += c[2]; after_call = 1; next }
    /^[0-9+*-]/ {
      if (after_call) { after_call = 0; next }
      self[object, fn] += $2; total += $2
    }
    END {
      print "total", total + 0
      print "puts", puts + 0
      for (key in self) { split(key, k, SUBSEP); n = split(k[1], path, "/"); print "self", path[n], k[2], self[key] }
    }' "$@"
}

puts_in() { profile_figures "$1" | awk '$1 == "puts" { print $2 }'; }

# callgrind_control exits with 0 whatever happens, and it finds a program only once valgrind
# has made its vgdb pipes and the program's command line reads as valgrind's: on a busy
# machine that is seconds after the pid exists, and a request made before it is answered by
# "Callgrind task with PID/name 'N' not detected" and does nothing. So each request is made
# again until callgrind knows the pid, within a deadline; its answers go to the control log.
callgrind_request() {
  local pid=$1 answer deadline=$((SECONDS + 120))
  shift
  while :; do
    kill -0 "$pid" 2>/dev/null || { echo "sample_instructions: $name ended (display $DISPLAY):" >&2; cat "$work/valgrind.$name" >&2; ls -la /tmp/.X11-unix >&2; exit 1; }
    answer=$(callgrind_control "$@" "$pid" 2>&1)
    printf '%s\n' "$answer" >>"$work/control.$name"
    [[ $answer == *"PID $pid:"* ]] && break
    ((SECONDS < deadline)) || { echo "sample_instructions: callgrind does not know $name's pid $pid:" >&2; cat "$work/control.$name" >&2; exit 1; }
    sleep 0.2
  done
  printf '%s\n' "$answer"
}

# Dumps the program's counters every fifth of a second until a profile holds a frame.
dumps=0
dump_until_frame() {
  local pid=$1 out=$2 waited
  while :; do
    ((dumps < 400)) || { echo "sample_instructions: no frame from $name" >&2; exit 1; }
    callgrind_request "$pid" -d >/dev/null
    dumps=$((dumps + 1))
    for ((waited = 0; waited < 100; waited++)); do
      [[ -s "$out.$dumps" ]] && break
      sleep 0.1
    done
    [[ -s "$out.$dumps" ]] || { echo "sample_instructions: callgrind wrote no profile for $name:" >&2; cat "$work/control.$name" "$work/valgrind.$name" >&2; exit 1; }
    (($(puts_in "$out.$dumps") > 0)) && return
    sleep 0.2
  done
}

dump_once() {
  local pid=$1 out=$2 waited
  callgrind_request "$pid" -d >/dev/null
  dumps=$((dumps + 1))
  for ((waited = 0; waited < 100; waited++)); do
    [[ -s "$out.$dumps" ]] && return
    sleep 0.1
  done
  echo "sample_instructions: callgrind wrote no profile for $name" >&2
  exit 1
}

server_display_known() { [[ -s "$work/display.$name" ]]; }
server_ended() { ! kill -0 "$server_pid" 2>/dev/null; }

font=""
names=(wireGauge work_floor)
for name in "${names[@]}"; do
  server_out="$work/server.$name"
  headless_spawn valgrind --tool=callgrind --callgrind-out-file="$server_out" \
    Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp -noreset \
    3>"$work/display.$name" </dev/null >/dev/null 2>"$work/xvfb.$name"
  server_pid=$!
  headless_xvfb_pid=$server_pid
  headless_poll 120 server_display_known || { echo "sample_instructions: Xvfb did not start" >&2; exit 1; }
  DISPLAY=":$(head -n 1 "$work/display.$name")"
  export DISPLAY
  unset XAUTHORITY

  mkdir -p "$work/home.$name"
  out="$work/program.$name"
  if [[ $name == wireGauge ]]; then
    command_line=("$binary" --interface lo)
  else
    command_line=(build/bench/work_floor "$font" lo 96)
  fi
  HOME="$work/home.$name" headless_spawn "${isolate[@]}" valgrind --tool=callgrind \
    --callgrind-out-file="$out" "${command_line[@]}" </dev/null 2>"$work/valgrind.$name"
  pid=$!
  if [[ $name == wireGauge ]]; then
    deadline=$((SECONDS + 60))
    until font=$(sed -n 's/^wireGauge: using font //p' "$work/valgrind.$name") && [[ -n $font ]]; do
      ((SECONDS < deadline)) || { echo "sample_instructions: wireGauge named no font" >&2; exit 1; }
      sleep 0.1
    done
  fi

  dumps=0
  dump_until_frame "$pid" "$out"
  sleep 1
  dump_once "$pid" "$out"
  first=$((dumps + 1))
  # callgrind_control succeeds whatever happens; "OK." is the one sign that it zeroed.
  zeroed=$(callgrind_request "$server_pid" -z)
  [[ $zeroed == *"OK."* ]] || { echo "sample_instructions: the X server's counters were not zeroed: $zeroed" >&2; exit 1; }
  sleep $((2 * samples - 2))
  dump_until_frame "$pid" "$out"
  sleep 1
  dump_once "$pid" "$out"
  callgrind_request "$server_pid" -d >/dev/null
  headless_poll 30 test -s "$server_out.1" || { echo "sample_instructions: no profile of the X server" >&2; exit 1; }
  files=()
  for ((i = first; i <= dumps; i++)); do files+=("$out.$i"); done
  profile_figures "${files[@]}" >"$work/figures.$name"
  profile_figures "$server_out.1" >"$work/server_figures.$name"
  headless_stop_groups "$pid"
  # The server under valgrind writes its last profile as it exits, which takes longer than
  # the teardown's deadline on a busy machine; it is sent TERM once, by the teardown.
  headless_signal TERM "$server_pid"
  headless_poll 120 server_ended || true
  headless_stop_groups "$server_pid"
  headless_groups=()
  headless_xvfb_pid=""
done

echo "instructions per sample period (96 px, idle lo in $isolate_where; callgrind)"
awk -v names="${names[*]}" '
  FNR == 1 { file++ }
  $1 == "total" { total[file] = $2 } $1 == "puts" { puts[file] = $2 }
  END {
    n = split(names, program, " ")
    printf "  %-11s %8s %14s %14s\n", "", "frames", "program", "X server"
    for (i = 1; i <= n; i++) {
      own[i] = total[2 * i - 1] / puts[2 * i - 1]; server[i] = total[2 * i] / puts[2 * i - 1]
      printf "  %-11s %8d %14.0f %14.0f\n", program[i], puts[2 * i - 1], own[i], server[i]
    }
    printf "  %-11s %8s %14.3f %14.3f\n", "wG / floor", "", own[1] / own[2], server[1] / server[2]
  }' "$work/figures.wireGauge" "$work/server_figures.wireGauge" \
  "$work/figures.work_floor" "$work/server_figures.work_floor"

# The functions that take most, per period, side by side: the difference is where the dock
# spends more (or less) than the floor.
echo
echo "self cost per period, the 25 largest functions of either program"
awk '
  FNR == 1 { file++ }
  $1 == "puts" { puts[file] = $2 }
  $1 == "self" { object = $2; cost = $NF; $1 = $2 = $NF = ""; gsub(/^ +| +$/, ""); key = object " " $0
                 self[file, key] += cost; keys[key] = 1 }
  END {
    for (key in keys) {
      a = self[1, key] / puts[1]; b = self[2, key] / puts[2]
      printf "%.0f\t%.0f\t%.0f\t%s\n", (a > b ? a : b), a, b, key
    }
  }' "$work/figures.wireGauge" "$work/figures.work_floor" |
  sort -t$'\t' -k1,1nr |
  # The first 25 rows, read to the end: a reader that stopped early (head) would have sort
  # killed by SIGPIPE, and the script fail on its own output under pipefail.
  awk -F'\t' 'BEGIN { printf "  %10s %10s %10s  %s\n", "wireGauge", "work_floor", "more", "object function" }
              NR <= 25 { printf "  %10d %10d %10d  %s\n", $2, $3, $2 - $3, substr($4, 1, 90) }'
