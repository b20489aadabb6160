#!/usr/bin/env python3
"""Draws the benchmark's chart rows as a PNG: time per byte against text length.

    bench_chart.py OUT.png FILE.json...

Left, a rare first byte ("quixotic" at the end): every contender. Right, the
common first bytes, where nearly every block of the text holds candidates
(" zymurgy", "ebullient" and "thixotropic" at the end): TestPos and memmem for
each, one colour per contender and one line style per substring, and memchr's
scan beneath them. Both axes logarithmic, each point the median over the
repetitions. The title names the CPU, the build and TestPos's kernel, from the
files' context.
"""
import json
import statistics
import sys

import matplotlib

from bench_table import machine

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

COLOURS = {"TestPos": "#1f77b4", "find": "#d62728", "memmem": "#2ca02c", "memchr": "#7f7f7f"}
MARKERS = {"TestPos": "o", "find": "s", "memmem": "^", "memchr": "x"}
# The right panel's substrings: chart kind, label, line style.
COMMON = [("blank", '" zymurgy"', "-"), ("e", '"ebullient"', "--"), ("t", '"thixotropic"', ":")]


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


def line(ax, points, kind, who, **style):
    """One contender's ns per byte over the sizes of one chart kind."""
    xs, ys = [], []
    for size in sorted(size for k, size in points if k == kind):
        times = points[(kind, size)].get(who)
        if times:
            xs.append(size)
            ys.append(statistics.median(times) / size)
    if xs:
        ax.plot(xs, ys, color=COLOURS[who], linewidth=1.6, markersize=4, **style)


def main():
    out, paths = sys.argv[1], sys.argv[2:]
    points = load(paths)
    fig, (rare, common) = plt.subplots(1, 2, figsize=(11, 4.8), sharey=True)
    for who in COLOURS:
        line(rare, points, "rare", who, marker=MARKERS[who], label=who)
    rare.set_title('first byte rare: "quixotic" at the end', fontsize=10)
    rare.legend(loc="upper right", fontsize=9)
    for who in ("TestPos", "memmem"):
        for kind, label, style in COMMON:
            line(common, points, kind, who, marker=MARKERS[who], linestyle=style,
                 label=f"{who} {label}")
    # memchr reads the same bytes whichever the substring: one line.
    line(common, points, "blank", "memchr", marker=MARKERS["memchr"], label="memchr")
    common.set_title("first byte common: a blank, e, t (substring at the end)", fontsize=10)
    common.legend(loc="upper right", fontsize=8, ncol=2)
    sizes = sorted({size for _, size in points})
    ticks = sizes[::2] if len(sizes) > 7 else sizes
    for ax in (rare, common):
        ax.set_xscale("log", base=2)
        ax.set_yscale("log")
        ax.set_xticks(ticks)
        ax.set_xticklabels([size_label(s) for s in ticks])
        ax.set_xlabel("text length")
        ax.grid(True, which="major", alpha=0.3)
        ax.grid(True, which="minor", alpha=0.1)
    rare.set_ylabel("ns per byte (lower is faster)")
    fig.suptitle(f"Time per byte of one search, by text length\n{machine(paths[0])}", fontsize=10)
    fig.tight_layout()
    fig.savefig(out, dpi=110)


if __name__ == "__main__":
    main()
