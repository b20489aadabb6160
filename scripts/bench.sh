#!/usr/bin/env bash
# Builds the benchmark in Release, runs it and prints the table: for each
# workload the own search's time per call and how many times faster it is than
# std::string_view::find, memmem and the scalar kernel, and how far it stays
# behind memchr reading the same bytes. Medians of 10 repetitions, run in random
# order so that a slow spell of the machine hits every contender alike. Extra
# arguments go to the benchmark, e.g. --benchmark_filter=default.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh bench
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOSBENCH_WERROR=ON \
  -DPOSBENCH_BUILD_APP=OFF -DPOSBENCH_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target search_bench >/dev/null
csv="$build/search_bench.csv"
log="$build/search_bench.log"
"$build/bench/search_bench" --benchmark_repetitions=10 --benchmark_min_time=0.1 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$csv" --benchmark_out_format=csv "$@" >"$log" 2>&1

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
kernel=$(sed -n 's/^TestPos kernel: *//p' "$log")
echo "CPU: $cpu, $(nproc) logical CPUs; $(ldd --version | head -1); TestPos kernel: ${kernel:-?}"
echo "Ratios are other time / TestPos time (above 1: TestPos is faster); memchr is"
echo "TestPos time / memchr time over the same bytes (1.00: memchr speed)."
echo
# Rows in this order; workloads not listed follow.
order="default_about default_about_findall default_absent
  english4K_rare english4K_mid english4K_blank english1M_rare english1M_mid english1M_blank
  english64M_rare english64M_mid english64M_blank english4K_unseen a4K_ab a4K_aaaaaaab
  english4K_the_findall"
awk -F, -v order="$order" '
  /_median"/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    slash = index(name, "/"); work = substr(name, 1, slash - 1); who = substr(name, slash + 1)
    t[work, who] = $4 + 0
    if (!(work in seen)) { seen[work] = 1; extra[++nextra] = work }
  }
  function cell(a, b) { return (a > 0 && b > 0) ? sprintf("%.2f", a / b) : "-" }
  function row(w,   mine) {
    mine = t[w, "TestPos"]
    printf "| %s | %s | %s | %s | %s | %s |\n", w, (mine < 1000 ? sprintf("%.1f ns", mine) : \
      (mine < 1e6 ? sprintf("%.2f us", mine / 1e3) : sprintf("%.2f ms", mine / 1e6))), \
      cell(t[w, "find"], mine), cell(t[w, "memmem"], mine), cell(t[w, "scalar"], mine), cell(mine, t[w, "memchr"])
    done[w] = 1
  }
  END {
    print "| workload | TestPos | vs find | vs memmem | vs scalar | memchr |"
    print "|---|---:|---:|---:|---:|---:|"
    n = split(order, list, /[ \n]+/)
    for (i = 1; i <= n; ++i) if (list[i] in seen) row(list[i])
    for (i = 1; i <= nextra; ++i) if (!(extra[i] in done)) row(extra[i])
  }' "$csv"
echo
echo "Full output: $log and $csv"
