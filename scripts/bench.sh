#!/usr/bin/env bash
# Builds the benchmark in Release, runs it one workload at a time and prints
# the table row by row as each finishes: for each workload the own search's
# time per call, the spread of the repetitions, how many times faster it is
# than std::string_view::find, memmem and the scalar kernel, and how far it
# stays behind memchr reading the same bytes. Medians of 10 repetitions, the
# contenders of a workload interleaved in random order so that a slow spell of
# the machine hits every one alike. Then the chart rows (5 repetitions) and
# the chart, docs/speed.png.
#
#   POSBENCH_BENCH_CPUS  run pinned to these CPUs (taskset list, e.g. 13)
#
# Extra arguments go to the benchmark, e.g. --benchmark_min_time=0.5; a
# --benchmark_filter there runs only the workloads it names and draws no chart.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh bench
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOSBENCH_WERROR=ON \
  -DPOSBENCH_BUILD_APP=OFF -DPOSBENCH_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target search_bench >/dev/null
bench="$build/bench/search_bench"
results="$build/results"
rm -rf "$results"
mkdir -p "$results"
# Debian's interpreter, which has Debian's python3-matplotlib, even where
# another python3 comes first on the PATH.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
pin=()
[ -z "${POSBENCH_BENCH_CPUS:-}" ] || pin=(taskset -c "$POSBENCH_BENCH_CPUS")

filter='.'
for arg in "$@"; do
  case "$arg" in --benchmark_filter=*) filter=${arg#--benchmark_filter=} ;; esac
done
workloads=$("$bench" --benchmark_list_tests --benchmark_filter="$filter" | cut -d/ -f1 | uniq)

run() {  # workload, repetitions, extra arguments
  local work=$1 reps=$2
  shift 2
  "${pin[@]}" "$bench" --benchmark_repetitions="$reps" --benchmark_min_time=0.1 \
    --benchmark_enable_random_interleaving=true "$@" --benchmark_filter="^$work/" \
    --benchmark_out="$results/$work.json" --benchmark_out_format=json \
    >>"$results/search_bench.log" 2>&1
}

# sed -n 1p, not head: head would close the pipe early, and pipefail would stop the script.
cpu=$(sed -n 's/^model name[^:]*: *//p' /proc/cpuinfo | sed -n 1p)
glibc=$(ldd --version | sed -n '1s/.* //p')
machine="$cpu, $(nproc) logical CPUs, glibc $glibc"
echo "CPU: $cpu, $(nproc) logical CPUs; glibc $glibc${pin:+; pinned to CPUs $POSBENCH_BENCH_CPUS}"
echo "Ratios are other time / TestPos time (above 1: TestPos is faster); memchr is"
echo "TestPos time / memchr time over the same bytes (1.00: memchr speed); spread is"
echo "the widest interquartile range of the row's contenders, over its median."
echo
"$py" bench/bench_table.py header
chart=()
for work in $workloads; do
  case "$work" in
    chart_*) chart+=("$work") ;;
    *) run "$work" 10 "$@" && "$py" bench/bench_table.py row "$results/$work.json" ;;
  esac
done
"$py" bench/bench_table.py notes "$results"/*.json
kernel=$(sed -n 's/^TestPos kernel: *//p' "$results/search_bench.log" | sed -n 1p)
echo "TestPos kernel: ${kernel:-?}"

if [ ${#chart[@]} -gt 0 ]; then
  echo
  for work in "${chart[@]}"; do
    run "$work" 5 "$@"
    echo "chart row done: $work"
  done
  if [ "$filter" = '.' ]; then
    "$py" bench/bench_chart.py docs/speed.png "$machine" "$results"/chart_*.json
    echo "Chart: docs/speed.png"
  fi
fi
echo "Full output: $results/"
