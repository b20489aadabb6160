#!/usr/bin/env python3
"""Times one kernel of this tree against a baseline tree's over several
placements of both in memory, and prints each ratio's geometric mean and
range over them.

    compare_placements.py --baseline TREE [--kernel avx2] [--filter REGEX]
                          [--pads 0:0,1024:2624,...] [--reps N] [--cpu LIST]
                          [--work DIR]

Each placement is a build of search_bench_levels (RelWithDebInfo) with
POSBENCH_BENCH_PAD set to one pair of --pads (bytes before this tree's copies
and before the baseline's), so it holds the kernel four times: this tree's at
-O2 and -O3, the baseline's likewise. Every copy's functions keep their
alignment, so only where the copies sit moves. On a shared Zen 3 guest the
same code timed up to 15 % apart at two such places on the shortest rows, and
a change that moved nothing but addresses read as a gain or a loss of that
size: one build says little, the spread over several says how much.

Per workload: "-O2 / base" is this tree's -O2 time over the baseline's -O3,
"-O3 / base" likewise, "-O2 / -O3" this tree's two levels (below 1: faster
than what it is divided by); each over both copies and every placement.
"""
import argparse
import json
import math
import os
import subprocess
import sys


def build(source, baseline, pad, work):
    out = os.path.join(work, "pad-" + pad.replace(":", "-"))
    tree, base = pad.split(":")
    subprocess.run(["cmake", "-S", source, "-B", out, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    f"-DPOSBENCH_BENCH_BASELINE={baseline}", f"-DPOSBENCH_BENCH_PAD={tree};{base}",
                    "-DPOSBENCH_BUILD_APP=OFF", "-DPOSBENCH_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", out, "--target", "search_bench_levels"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(out, "bench", "search_bench_levels")


def medians(binary, kernel, regex, reps, cpu):
    command = [binary, f"--benchmark_filter=^({regex})/{kernel} (-O2|-O3|base -O3)$",
               "--benchmark_enable_random_interleaving=true", f"--benchmark_repetitions={reps}",
               "--benchmark_min_time=0.005", "--benchmark_report_aggregates_only=true",
               "--benchmark_format=json"]
    if cpu:
        command = ["taskset", "-c", cpu] + command
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return {b["run_name"]: b["real_time"] for b in json.loads(out)["benchmarks"]
            if b.get("aggregate_name") == "median"}


def gmean(values):
    return math.exp(sum(map(math.log, values)) / len(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--baseline", required=True, help="the other source tree")
    parser.add_argument("--kernel", default="avx2")
    parser.add_argument("--filter", default="(a4K|default|english)[A-Za-z0-9_]*")
    parser.add_argument("--pads", default="0:0,1024:2624,2560:512,3648:1600")
    parser.add_argument("--reps", type=int, default=30)
    parser.add_argument("--cpu", default="")
    parser.add_argument("--work", default="/tmp/posbench-placements")
    args = parser.parse_args()
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    pads = args.pads.split(",")
    if any(int(n) % 64 for pad in pads for n in pad.split(":")):
        sys.exit("compare_placements.py: every pad must be a multiple of 64 bytes.")
    binaries = [build(source, os.path.abspath(args.baseline), pad, args.work) for pad in pads]
    ratios = {}
    k = args.kernel
    for binary in binaries:
        times = medians(binary, k, args.filter, args.reps, args.cpu)
        for work in sorted({name.split("/")[0] for name in times}):
            o2, o3, base = (times[f"{work}/{k} {copy}"] for copy in ("-O2", "-O3", "base -O3"))
            row = ratios.setdefault(work, {"-O2 / base": [], "-O3 / base": [], "-O2 / -O3": []})
            row["-O2 / base"].append(o2 / base)
            row["-O3 / base"].append(o3 / base)
            row["-O2 / -O3"].append(o2 / o3)
    print(f"{k}, {len(pads)} placements, {args.reps} repetitions each: geometric mean [range]")
    print("| workload | -O2 / base | -O3 / base | -O2 / -O3 |")
    print("|---|---:|---:|---:|")
    for work, row in ratios.items():
        cells = [f"{gmean(v):.3f} [{min(v):.2f}-{max(v):.2f}]" for v in row.values()]
        print(f"| {work} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
