#!/usr/bin/env python3
"""Turns the benchmark's JSON files into the table of scripts/bench.sh.

    bench_table.py describe FILE         what was measured: commit, date, CPU,
                                         build, kernels
    bench_table.py row [--header] FILE...  one line per table workload in the
                                         files, after the table's first two
                                         lines with --header
    bench_table.py notes FILE...         figures derived from several rows
    bench_table.py levels FILE...        search_bench_levels' copies side by side

Each time is the median over the repetitions of one contender; the spread is
the widest interquartile range of the row's contenders, as a share of its
median. Ratios are the other contender's median over TestPos's (above 1:
TestPos is faster); the memchr column is TestPos's over memchr's. One column
per search kernel the CPU ran (the benchmark's "kernels" context), so a new
kernel gets its column without a change here.
"""
import json
import statistics
import sys


def load(paths):
    """{workload: {contender: [seconds per call, one per repetition]}} in file order."""
    times = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
        for b in data["benchmarks"]:
            if b.get("run_type") != "iteration":
                continue
            work, who = b["run_name"].split("/", 1)
            times.setdefault(work, {}).setdefault(who, []).append(
                b["real_time"] * scale[b["time_unit"]])
    return times


def context(path):
    with open(path) as f:
        return json.load(f)["context"]


def kernels(path):
    return [k for k in context(path).get("kernels", "scalar").split(",") if k]


def median(values):
    return statistics.median(values)


def spread(values):
    if len(values) < 4:
        return (max(values) - min(values)) / median(values)
    q = statistics.quantiles(values, n=4)
    return (q[2] - q[0]) / median(values)


def duration(seconds):
    for unit, scale in (("ns", 1e-9), ("us", 1e-6), ("ms", 1e-3)):
        if seconds < 1000 * scale:
            return f"{seconds / scale:.{1 if unit == 'ns' else 2}f} {unit}"
    return f"{seconds:.2f} s"


def ratio(a, b):
    return f"{a / b:.2f}" if a and b else "-"


def machine(path):
    """The CPU, the build and TestPos's kernel, in a line short enough for a chart."""
    c = context(path)
    pinned = c.get("pinned", "")
    return (f"{c.get('cpu', 'unknown CPU')}{', pinned to CPU ' + pinned if pinned else ''}; "
            f"{c.get('compiler', '?')}, {c.get('build type', '?')} ({c.get('flags', '?')}); "
            f"TestPos: {c.get('TestPos kernel', '?')} kernel")


def describe(paths):
    """One sentence for the table: the commit and the day, the machine, the
    build, the kernels."""
    c = context(paths[0])
    reps = set()
    for path in paths:
        with open(path) as f:
            reps |= {b.get("repetitions", 1) for b in json.load(f)["benchmarks"]
                     if b.get("run_type") == "iteration"}
    pinned = c.get("pinned", "")
    where = f"pinned to CPU {pinned}" if pinned else "not pinned"
    names = ", ".join(kernels(paths[0]))
    # scripts/bench.sh passes the commit; Google Benchmark writes the date
    # (an ISO 8601 time, whose day is its first ten characters).
    print(f"Commit {c.get('commit', 'unknown')}, {c.get('date', '?')[:10]}: "
          f"{c.get('cpu', 'unknown CPU')}, {c.get('num_cpus', '?')} logical CPUs, {where}; "
          f"{c.get('compiler', '?')}, {c.get('build type', '?')} build "
          f"({c.get('flags', '?')}); glibc {c.get('glibc', '?')}; "
          f"TestPos bound to the {c.get('TestPos kernel', '?')} kernel (this CPU runs {names}); "
          f"medians of {max(reps) if reps else '?'} repetitions.")


def ratio3(a, b):
    return f"{a / b:.3f}" if a and b else "-"


def header(names):
    print("| workload | TestPos | spread | vs find | vs memmem | memchr | "
          + " | ".join(f"vs {k}" for k in names) + " |")
    print("|---|" + "---:|" * (5 + len(names)))


def rows(args):
    paths = [a for a in args if a != "--header"]
    names = kernels(paths[0])
    if "--header" in args:
        header(names)
    for work, row in load(paths).items():
        if work.startswith("chart_") or "TestPos" not in row:
            continue
        m = {who: median(v) for who, v in row.items()}
        mine = m["TestPos"]
        widest = max(spread(v) for v in row.values())
        print(f"| {work} | {duration(mine)} | {100 * widest:.0f} % | "
              f"{ratio(m.get('find'), mine)} | {ratio(m.get('memmem'), mine)} | "
              f"{ratio(mine, m['memchr']) if 'memchr' in m else '-'} | "
              + " | ".join(ratio(m.get(k), mine) for k in names) + " |")


def notes(paths):
    times = load(paths)
    call = times.get("default_about", {}).get("call")
    if call:
        print(f"- call: {duration(median(call))} for a function that returns at once, through the "
              "same loop and pointer (default_about); every time above includes that much")
    noise(times, context(paths[0]).get("TestPos kernel"))
    faster(times, "find")
    try:
        scattered = median(times["english4K_random16"]["TestPos"])
        bare = median(times["english4K_random0"]["TestPos"])
    except KeyError:
        return
    print(f"- english4K_random16: {1e9 * (scattered - bare) / 16:.1f} ns per false candidate "
          "(TestPos, over english4K_random0)")


def table_rows(times):
    """The table's workloads, each as {contender: median}."""
    return {work: {who: median(v) for who, v in row.items()} for work, row in times.items()
            if not work.startswith("chart_") and "TestPos" in row}


def noise(times, own):
    """TestPos is its own kernel's entry behind a length check of three
    instructions, so their ratio would be about 1.00 on a quiet machine: how
    far it strays is the run's noise (and, on the shortest rows, that check)."""
    got = {work: m[own] / m["TestPos"] for work, m in table_rows(times).items() if own in m}
    if not got:
        return
    off = [work for work, r in got.items() if not 0.9 <= r <= 1.1]
    print(f"- noise: vs {own} (TestPos's own kernel, less its length check) reads "
          f"{min(got.values()):.2f} to {max(got.values()):.2f}; "
          f"{len(off)} of {len(got)} rows outside 0.90-1.10"
          + (f" ({', '.join(off)})" if off else ""))


def faster(times, other):
    """The rows where the other contender took less time than TestPos."""
    got = [f"{work} {m[other] / m['TestPos']:.2f}" for work, m in table_rows(times).items()
           if other in m and m[other] < m["TestPos"]]
    if got:
        print(f"- vs {other} below 1 (TestPos slower): {', '.join(got)}")


def levels(paths):
    """For each kernel built at -O2 and -O3 (and from a baseline tree, if
    there): both medians, -O2's over -O3's, and each over the baseline's -O3
    (the ratios: below 1, faster than what it is divided by)."""
    times = load(paths)
    names = []
    for row in times.values():
        for who in row:
            if who.endswith(" -O2") and not who.endswith(" base -O2") and who[:-4] not in names:
                names.append(who[:-4])
    base = any(who.endswith(" base -O3") for row in times.values() for who in row)
    head = ["workload", "kernel", "-O2", "-O3", "-O2 / -O3", "spread"]
    if base:
        head += ["base -O2 / base -O3", "-O2 / base -O3", "-O3 / base -O3"]
    print("| " + " | ".join(head) + " |")
    print("|---|---|" + "---:|" * (len(head) - 2))
    for work, row in times.items():
        for name in names:
            got = {who: row[who] for who in row if who.startswith(name + " ")}
            if f"{name} -O2" not in got or f"{name} -O3" not in got:
                continue
            m = {who: median(v) for who, v in got.items()}
            o2, o3 = m[f"{name} -O2"], m[f"{name} -O3"]
            cells = [work, name, duration(o2), duration(o3), ratio3(o2, o3),
                     f"{100 * max(spread(v) for v in got.values()):.0f} %"]
            if base:
                b2, b3 = m.get(f"{name} base -O2"), m.get(f"{name} base -O3")
                cells += [ratio3(b2, b3), ratio3(o2, b3), ratio3(o3, b3)]
            print("| " + " | ".join(cells) + " |")


def main():
    command, paths = sys.argv[1], sys.argv[2:]
    {"describe": describe, "row": rows, "notes": notes, "levels": levels}[command](paths)


if __name__ == "__main__":
    main()
