#!/usr/bin/env bash
# The two counter files of one sample, read by the status-querying reader and by the short
# reader the sampler uses, in one run: time per sample (Google Benchmark) and the system calls
# per sample (strace -c over the same benchmark, divided by its iterations).
#
#   bench/counter_reads.sh [BUILD_DIR]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
command -v strace >/dev/null || { echo "counter_reads: strace is missing (run scripts/setup)" >&2; exit 1; }
cmake --build "$build" --target wiregauge_bench >/dev/null
bench=$build/bench/wiregauge_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/counter_reads.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

"$bench" --benchmark_filter='^counters/' --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
echo
echo "system calls per sample (two counter files), counted by strace on those two paths:"
rx=/sys/class/net/lo/statistics/rx_bytes
tx=/sys/class/net/lo/statistics/tx_bytes
for reader in with_status_query open_read_close; do
  strace -f -c -P "$rx" -P "$tx" -o "$work/calls" "$bench" --benchmark_filter="^counters/$reader\$" \
    --benchmark_min_time=0.2 >/dev/null 2>&1
  # strace -c rows: % time, seconds, usecs/call, calls, [errors,] syscall. Each sample opens
  # both files once, so the opens count the samples, whatever the benchmark's batches were.
  awk -v reader="$reader" '
    $NF ~ /^(openat|open)$/ { opens += $4 }
    NR > 2 && $1 !~ /^-/ && $NF != "total" { calls[$NF] = $4; total += $4 }
    END {
      samples = opens / 2
      printf "  %-18s %5.2f:", reader, total / samples
      for (name in calls) printf " %s %.2f", name, calls[name] / samples
      printf "\n"
    }' "$work/calls"
done
