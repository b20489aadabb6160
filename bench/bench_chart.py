#!/usr/bin/env python3
"""Draws the benchmark's chart rows as a PNG: time per byte against text length.

    bench_chart.py OUT.png FILE.json...

One panel per first byte (rare: q, common: a blank), one line per contender,
both axes logarithmic. Each point is the median over the repetitions. The
title names the CPU, the build and TestPos's kernel, from the files' context.
"""
import json
import statistics
import sys

import matplotlib

from bench_table import machine

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

CONTENDERS = [("TestPos", "#1f77b4", "o"), ("find", "#d62728", "s"),
              ("memmem", "#2ca02c", "^"), ("memchr", "#7f7f7f", "x")]
KINDS = [("rare", 'first byte rare: "quixotic" at the end'),
         ("blank", 'first byte common: " mountebank" at the end')]


def load(paths):
    """{(kind, bytes): {contender: [ns per call, ...]}}"""
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    points = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data["benchmarks"]:
            if b.get("run_type") != "iteration" or not b["run_name"].startswith("chart_"):
                continue
            work, who = b["run_name"].split("/", 1)
            _, kind, size = work.split("_")
            points.setdefault((kind, int(size)), {}).setdefault(who, []).append(
                b["real_time"] * scale[b["time_unit"]])
    return points


def size_label(size):
    for unit, scale in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if size >= scale:
            return f"{size // scale} {unit}"
    return f"{size} B"


def main():
    out, paths = sys.argv[1], sys.argv[2:]
    points = load(paths)
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.6), sharey=True)
    for ax, (kind, title) in zip(axes, KINDS):
        sizes = sorted(size for k, size in points if k == kind)
        for who, colour, marker in CONTENDERS:
            xs, ys = [], []
            for size in sizes:
                times = points[(kind, size)].get(who)
                if times:
                    xs.append(size)
                    ys.append(statistics.median(times) / size)
            if xs:
                ax.plot(xs, ys, marker=marker, color=colour, label=who, linewidth=1.6,
                        markersize=4)
        ax.set_xscale("log", base=2)
        ax.set_yscale("log")
        ax.set_xticks(sizes[::2] if len(sizes) > 7 else sizes)
        ax.set_xticklabels([size_label(s) for s in (sizes[::2] if len(sizes) > 7 else sizes)])
        ax.set_title(title, fontsize=10)
        ax.set_xlabel("text length")
        ax.grid(True, which="major", alpha=0.3)
        ax.grid(True, which="minor", alpha=0.1)
    axes[0].set_ylabel("ns per byte (lower is faster)")
    axes[0].legend(loc="upper right", fontsize=9)
    fig.suptitle(f"Time per byte of one search, by text length\n{machine(paths[0])}", fontsize=10)
    fig.tight_layout()
    fig.savefig(out, dpi=110)


if __name__ == "__main__":
    main()
