#!/usr/bin/env bash
# Builds the benchmark, runs it one workload at a time and prints the table
# row by row as each finishes: for each workload the own search's time per
# call, the spread of the repetitions, how many times faster it is than
# std::string_view::find, memmem and each search kernel this CPU runs, and how
# far it stays behind memchr reading the same bytes. Medians of 10
# repetitions, the contenders of a workload interleaved in random order so
# that a slow spell of the machine hits every one alike. Then the chart rows
# (5 repetitions) and the chart.
#
# It measures the build that scripts/run.sh makes of the window unless told
# otherwise:
#   POSBENCH_BENCH_BUILD  run (default): RelWithDebInfo, -O2 -g, as run.sh;
#                         package: Release with Debian's flags from
#                         dpkg-buildflags, as scripts/package.sh builds the .deb;
#                         anything else: that CMake build type (Release: -O3)
#   POSBENCH_BENCH_CPUS   run pinned to these CPUs (taskset list, e.g. 13)
#
# Everything it writes stays under build/bench/BUILD/ (BUILD as above):
# results/table.md (the table, after a line naming the commit, the day, the
# CPU, the compiler and flags, and the kernel TestPos is bound to; under it
# notes on the call's cost and the run's noise), results/speed.png (the chart),
# the JSON files and the log. The work tree is left as it was, unless given
#   --update-docs  after a full run, copy the table into docs/speed.md, its
#                  short form into the README's "Speed" section and the chart
#                  to docs/speed.png
# (bench/update_docs.py does that for the results of an earlier run).
#
# Other arguments go to the benchmark, e.g. --benchmark_min_time=0.5; a
# --benchmark_filter there runs only the workloads it names and draws no chart.
#
# Two more views of the same benchmark, each from one run:
#   bench/first_byte_table.py --cpu 13   the common-first-byte rows: each
#       kernel's "x memmem" and "of memchr", best of 9 blocks, pinned;
#       --baseline e79145f puts that commit's kernels beside this tree's
#   bench/compare_placements.py --baseline e79145f --cpu 13   every table
#       row, this tree's kernel against that commit's, over several
#       placements in memory (see their usage text: --help)
set -euo pipefail
cd "$(dirname "$0")/.."
# The chart's script imports the table's; its byte code would land in bench/.
export PYTHONDONTWRITEBYTECODE=1

update_docs=no
args=()
filter='.'
for arg in "$@"; do
  case "$arg" in
    --update-docs) update_docs=yes ;;
    --benchmark_filter=*) filter=${arg#--benchmark_filter=} && args+=("$arg") ;;
    *) args+=("$arg") ;;
  esac
done
if [ "$update_docs" = yes ] && [ "$filter" != '.' ]; then
  echo "scripts/bench.sh: --update-docs needs a full run, without --benchmark_filter" >&2
  exit 2
fi

mode=${POSBENCH_BENCH_BUILD:-run}
case "$mode" in
  run) type=RelWithDebInfo ;;
  package) type=Release ;;
  *[!A-Za-z]* | '')
    echo "scripts/bench.sh: POSBENCH_BENCH_BUILD=$mode: give run, package or a CMake build type" >&2
    exit 2
    ;;
  *) type=$mode ;;
esac

# A CPU list taskset refuses would end the run after its header, with the
# reason only in the log: checked first, naming the CPUs there are.
if [ -n "${POSBENCH_BENCH_CPUS:-}" ] && ! why=$(taskset -c "$POSBENCH_BENCH_CPUS" true 2>&1); then
  online=$(cat /sys/devices/system/cpu/online 2>/dev/null || echo "0-$(($(nproc --all) - 1))")
  allowed=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  [ "$allowed" != "$online" ] || allowed=
  {
    echo "scripts/bench.sh: POSBENCH_BENCH_CPUS=$POSBENCH_BENCH_CPUS: taskset cannot pin the benchmark there"
    echo "(${why//$'\n'/; })."
    echo "This machine's CPUs are $online${allowed:+, and this shell may run on $allowed}; give a list of those."
  } >&2
  exit 2
fi

bash scripts/deps.sh bench
flags=()
if [ "$mode" = package ]; then
  # As scripts/package.sh: Debian's flags with all the hardening. CMake puts
  # the build type's flags (-O3 -DNDEBUG) after them, so its -O3 wins.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  flags=("-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
         "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
fi
build=build/bench/$mode
# No -Werror here: a new compiler's new warning should not keep anyone from
# measuring; the test command's release build keeps the benchmark warning-free.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${flags[@]}" \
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

workloads=$("$bench" --benchmark_list_tests --benchmark_filter="$filter" | cut -d/ -f1 | uniq)

# The commit measured, for the table's first line; "-dirty" when the work tree
# differs from it.
commit=$(git describe --always --dirty --abbrev=7 2>/dev/null || echo unknown)

run() {  # workload, repetitions, extra arguments
  local work=$1 reps=$2
  shift 2
  "${pin[@]}" "$bench" --benchmark_repetitions="$reps" --benchmark_min_time=0.1 \
    --benchmark_enable_random_interleaving=true --benchmark_context=commit="$commit" \
    "$@" --benchmark_filter="^$work/" \
    --benchmark_out="$results/$work.json" --benchmark_out_format=json \
    >>"$results/search_bench.log" 2>&1
}

echo "Measuring the $mode build ($type) in $build${pin:+, pinned to CPUs $POSBENCH_BENCH_CPUS}."
echo "Ratios are other time / TestPos time (above 1: TestPos is faster); memchr is"
echo "TestPos time / memchr time over the same bytes (1.00: memchr speed); spread is"
echo "the widest interquartile range of the row's contenders, over its median."
echo
table="$results/table.rows"
chart=()
header=--header
for work in $workloads; do
  case "$work" in
    chart_*) chart+=("$work") ;;
    *)
      run "$work" 10 ${args[@]+"${args[@]}"}
      "$py" bench/bench_table.py row $header "$results/$work.json" | tee -a "$table"
      header=
      ;;
  esac
done
table_json=("$results"/*.json)
if [ -f "$table" ]; then
  {
    "$py" bench/bench_table.py describe "${table_json[@]}"
    echo
    cat "$table"
    "$py" bench/bench_table.py notes "${table_json[@]}" | sed '1s/^/\n/'
  } >"$results/table.md"
  rm "$table"
  echo
  sed -n 1p "$results/table.md"
  "$py" bench/bench_table.py notes "${table_json[@]}"
fi

if [ ${#chart[@]} -gt 0 ]; then
  echo
  for work in "${chart[@]}"; do
    run "$work" 5 ${args[@]+"${args[@]}"}
    echo "chart row done: $work"
  done
  if [ "$filter" = '.' ]; then
    "$py" bench/bench_chart.py "$results/speed.png" "$results"/chart_*.json
    echo "Chart: $results/speed.png"
  fi
fi
[ ! -f "$results/table.md" ] || echo "Table: $results/table.md"
echo "Full output: $results/"
if [ "$update_docs" = yes ]; then
  "$py" bench/update_docs.py "$results"
fi
