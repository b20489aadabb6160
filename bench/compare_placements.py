#!/usr/bin/env python3
"""Times kernels of this tree against a baseline's over several placements
of both in memory, and prints each ratio's geometric mean and range over them.

    compare_placements.py --baseline COMMIT|TREE [--kernel avx2[,sse2...]]
                          [--filter REGEX] [--pads 0:0,1024:2624,...]
                          [--reps N] [--cpu LIST] [--jobs N] [--work DIR]

For example, main's kernels at e79145f against this work tree's, pinned to
CPU 13, over every row of the benchmark table (the common-first-byte rows
english4K_zymurgy ... english64M_thixotropic among them):

    bench/compare_placements.py --baseline e79145f --kernel avx2,sse2 --cpu 13

The baseline is a commit of this repository (any name git knows, from any of
its work trees: its files are exported once to WORK/baseline-SHA) or the path
of another source tree. The benchmark itself, and so its rows and loop, is
always this tree's; only the kernels come from both. Builds go to WORK, by
default build/placements in this tree, so that work trees side by side keep
theirs apart.

Each placement is a build of search_bench_levels (RelWithDebInfo) with
POSBENCH_BENCH_PAD set to one pair of --pads (bytes before this tree's copies
and before the baseline's), so it holds the kernel four times: this tree's at
-O2 and -O3, the baseline's likewise. Every copy's functions keep their
alignment, so only where the copies sit moves. On a shared Zen 3 guest the
same code timed up to 15 % apart at two such places on the shortest rows, and
a change that moved nothing but addresses read as a gain or a loss of that
size: one build says little, the spread over several says how much.

Per workload and kernel: "-O2 / base" is this tree's -O2 time over the
baseline's -O3, "-O3 / base" likewise, "-O2 / -O3" this tree's two levels
(below 1: faster than what it is divided by); each over both copies and every
placement. All of a binary's rows and copies run in one process, interleaved
in random order, so a slow spell of the machine falls on both trees alike.
"""
import argparse
import json
import math
import os
import subprocess
import sys


def source_tree():
    """This work tree: the one this script sits in."""
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def baseline_tree(source, baseline, work):
    """The baseline's source tree: the directory itself, or the commit's
    files exported under work (once per commit)."""
    if os.path.isdir(baseline):
        return os.path.abspath(baseline)
    found = subprocess.run(["git", "-C", source, "rev-parse", "--verify", "--quiet",
                            baseline + "^{commit}"], capture_output=True, text=True)
    if found.returncode != 0:
        sys.exit(f"{os.path.basename(sys.argv[0])}: {baseline} is neither a directory nor a "
                 "commit of this repository")
    sha = found.stdout.strip()
    tree = os.path.join(work, "baseline-" + sha[:12])
    if not os.path.isfile(os.path.join(tree, "search", "dispatch.cpp")):
        os.makedirs(tree, exist_ok=True)
        archive = subprocess.Popen(["git", "-C", source, "archive", sha], stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", tree], stdin=archive.stdout, check=True)
        archive.stdout.close()
        if archive.wait() != 0:
            sys.exit(f"git archive {sha} failed")
    return tree


def build(source, baseline, pad, work, jobs=8):
    """search_bench_levels of this tree with the baseline tree's kernels,
    the two sets of copies placed after the pad's bytes ("TREE:BASE")."""
    out = os.path.join(work, "pad-" + pad.replace(":", "-"))
    tree, base = pad.split(":")
    subprocess.run(["cmake", "-S", source, "-B", out, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo", f"-DPOSBENCH_BENCH_BASELINE={baseline}",
                    f"-DPOSBENCH_BENCH_PAD={tree};{base}", "-DPOSBENCH_BUILD_APP=OFF",
                    "-DPOSBENCH_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", out, "--target", "search_bench_levels", "-j", str(jobs)],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(out, "bench", "search_bench_levels")


def medians(binary, kernels, regex, reps, cpu):
    names = "|".join(kernels)
    command = [binary, f"--benchmark_filter=^({regex})/({names}) (-O2|-O3|base -O3)$",
               "--benchmark_enable_random_interleaving=true", f"--benchmark_repetitions={reps}",
               "--benchmark_min_time=0.005", "--benchmark_report_aggregates_only=true",
               "--benchmark_format=json"]
    if cpu:
        command = ["taskset", "-c", cpu] + command
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return {b["run_name"]: b["real_time"] for b in json.loads(out)["benchmarks"]
            if b.get("aggregate_name") == "median"}


def rows(binary, kernels, regex):
    """(workload, kernel) in the benchmark's order, which is the table's."""
    names = "|".join(kernels)
    listed = subprocess.run([binary, "--benchmark_list_tests",
                             f"--benchmark_filter=^({regex})/({names}) -O2$"],
                            check=True, capture_output=True, text=True).stdout.splitlines()
    return [(name.split("/", 1)[0], name.split("/", 1)[1][:-len(" -O2")]) for name in listed]


def gmean(values):
    return math.exp(sum(map(math.log, values)) / len(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--baseline", required=True,
                        help="a commit of this repository, or another source tree")
    parser.add_argument("--kernel", default="avx2", help="kernels to compare, comma-separated")
    parser.add_argument("--filter", default="(a4K|default|english)[A-Za-z0-9_]*")
    parser.add_argument("--pads", default="0:0,1024:2624,2560:512,3648:1600")
    parser.add_argument("--reps", type=int, default=30)
    parser.add_argument("--cpu", default="", help="taskset CPU list to pin the runs to")
    parser.add_argument("--jobs", type=int, default=8, help="parallel compile jobs")
    parser.add_argument("--work", help="build directory (default: build/placements here)")
    args = parser.parse_args()
    source = source_tree()
    work = os.path.abspath(args.work or os.path.join(source, "build", "placements"))
    pads = args.pads.split(",")
    if any(int(n) % 64 for pad in pads for n in pad.split(":")):
        sys.exit("compare_placements.py: every pad must be a multiple of 64 bytes.")
    baseline = baseline_tree(source, args.baseline, work)
    binaries = [build(source, baseline, pad, work, args.jobs) for pad in pads]
    ratios = {}
    kernels = args.kernel.split(",")
    for binary in binaries:
        times = medians(binary, kernels, args.filter, args.reps, args.cpu)
        for work_name, k in rows(binary, kernels, args.filter):
            got = [times.get(f"{work_name}/{k} {copy}") for copy in ("-O2", "-O3", "base -O3")]
            if None in got:
                continue
            o2, o3, base = got
            row = ratios.setdefault((work_name, k),
                                    {"-O2 / base": [], "-O3 / base": [], "-O2 / -O3": []})
            row["-O2 / base"].append(o2 / base)
            row["-O3 / base"].append(o3 / base)
            row["-O2 / -O3"].append(o2 / o3)
    print(f"{args.kernel} against {args.baseline}, {len(pads)} placements, {args.reps} "
          f"repetitions each{', pinned to CPU ' + args.cpu if args.cpu else ''}: "
          "geometric mean [range]")
    print("| workload | kernel | -O2 / base | -O3 / base | -O2 / -O3 |")
    print("|---|---|---:|---:|---:|")
    for (work_name, k), row in ratios.items():
        cells = [f"{gmean(v):.3f} [{min(v):.2f}-{max(v):.2f}]" for v in row.values()]
        print(f"| {work_name} | {k} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
