#!/usr/bin/env python3
"""Runs two or more builds of the benchmark alternately and compares them.

    compare_builds.py [--reps N] [--filter REGEX] [--cpu LIST] [--min-time S]
                      [--save FILE] NAME=BINARY NAME=BINARY...

For example the same tree built -O2 (RelWithDebInfo) and -O3 (Release), or
before and after a change. Each repetition runs every build once over the
filtered workloads, the order of the builds rotating from one repetition to
the next, so that a slow spell of a shared machine falls on every build
alike. Prints, per workload, each build's median TestPos time over the
repetitions with find's and memchr's ratios as in scripts/bench.sh, and each
build's TestPos time over the first build's (below 1: faster than the
first); spread is the widest interquartile range of the TestPos times over
their median. Pinned with taskset where --cpu is given.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile


def run(binary, regex, cpu, min_time):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        path = out.name
    command = [binary, f"--benchmark_filter={regex}", f"--benchmark_min_time={min_time}",
               f"--benchmark_out={path}", "--benchmark_out_format=json"]
    if cpu:
        command = ["taskset", "-c", cpu] + command
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"{binary} failed:\n{done.stderr}")
    with open(path) as f:
        data = json.load(f)
    os.unlink(path)
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    times = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "iteration":
            times[b["run_name"]] = b["real_time"] * scale[b["time_unit"]]
    return times


def spread(values):
    if len(values) < 4:
        return (max(values) - min(values)) / statistics.median(values)
    q = statistics.quantiles(values, n=4)
    return (q[2] - q[0]) / statistics.median(values)


def duration(ns):
    for unit, scale in (("ns", 1.0), ("us", 1e3), ("ms", 1e6)):
        if ns < 1000 * scale:
            return f"{ns / scale:.{1 if unit == 'ns' else 2}f} {unit}"
    return f"{ns / 1e9:.2f} s"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--filter", default="^[^c].*/(TestPos|find|memchr)$",
                        help="benchmark filter (default: every table row's TestPos, find, memchr)")
    parser.add_argument("--cpu", default="")
    parser.add_argument("--min-time", default="0.1")
    parser.add_argument("--save", help="also write every sample to this JSON file")
    parser.add_argument("builds", nargs="+", metavar="NAME=BINARY")
    args = parser.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    if len(builds) < 2 or any(len(b) != 2 for b in builds):
        parser.error("give two builds or more as NAME=BINARY")
    samples = {name: {} for name, _ in builds}
    for rep in range(args.reps):
        shift = rep % len(builds)
        for name, binary in builds[shift:] + builds[:shift]:
            for row, ns in run(binary, args.filter, args.cpu, args.min_time).items():
                samples[name].setdefault(row, []).append(ns)
        print(f"repetition {rep + 1} of {args.reps} done", file=sys.stderr)
    if args.save:
        with open(args.save, "w") as f:
            json.dump(samples, f, indent=1)

    names = [name for name, _ in builds]
    first = names[0]
    workloads = []
    for row in samples[first]:
        work = row.split("/", 1)[0]
        if work not in workloads:
            workloads.append(work)
    head = ["workload"]
    for name in names:
        head += [f"{name} TestPos", "spread", "× find", "/ memchr"]
    head += [f"{name} / {first}" for name in names[1:]]
    print("| " + " | ".join(head) + " |")
    print("|---|" + "---:|" * (len(head) - 1))
    for work in workloads:
        cells = [work]
        mine = {}
        for name in names:
            got = {row.split("/", 1)[1]: statistics.median(v)
                   for row, v in samples[name].items() if row.startswith(work + "/")}
            tp = got.get("TestPos")
            mine[name] = tp
            spreads = samples[name].get(work + "/TestPos", [])
            cells += [duration(tp) if tp else "-",
                      f"{100 * spread(spreads):.0f} %" if spreads else "-",
                      f"{got['find'] / tp:.2f}" if tp and "find" in got else "-",
                      f"{tp / got['memchr']:.2f}" if tp and "memchr" in got else "-"]
        for name in names[1:]:
            cells.append(f"{mine[name] / mine[first]:.3f}" if mine[name] and mine[first] else "-")
        print("| " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
