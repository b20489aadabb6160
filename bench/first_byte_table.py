#!/usr/bin/env python3
"""The common-first-byte table from one run: for each workload, how many times
faster than memmem a search is, and how far it stays behind memchr.

    first_byte_table.py [--binary PATH | --baseline COMMIT|TREE]
                        [--contenders NAME,NAME...] [--blocks N] [--cpu CPU]
                        [--min-time S] [--rows REGEX] [--save FILE]
                        [--glibc-hwcaps MASK]

For example, on this tree's build (scripts/bench.sh's, RelWithDebInfo -O2,
built or brought up to date here), pinned to CPU 13, best of 9 blocks:

    bench/first_byte_table.py --cpu 13

and a baseline commit against this tree, both in the same run, process and
harness (search_bench_levels with the baseline's kernels beside this tree's,
built under build/placements, as bench/compare_placements.py does):

    bench/first_byte_table.py --baseline e79145f --cpu 13

Each cell gives "x memmem", memmem's time over the contender's (above 1: the
contender is faster), and "of memchr", the contender's time over memchr's
scan of the same bytes for a byte they never hold (the limit for any scan).
Every time is the best of --blocks blocks: the benchmark runs each contender
of each workload once per block for --min-time seconds, all of them in one
process and in random order (Google Benchmark's random interleaving), so that
a slow spell of a shared machine falls on every contender alike and the best
block is the one the machine left alone. The run is pinned to one CPU: --cpu,
or else the last CPU this process may run on.

--glibc-hwcaps hands MASK to glibc as its tunable glibc.cpu.hwcaps for the
run, so that memchr (and memmem, where it has variants) takes the variant of
a smaller CPU: "-AVX2" gives the SSE2 memchr that a CPU without AVX2 runs,
which is where the sse2 kernel is the one TestPos is bound to. The kernels
themselves are picked by this program's own CPU test, which the tunable does
not touch: the sse2 kernel's "of memchr" against the memchr its own CPUs run

    bench/first_byte_table.py --contenders sse2 --glibc-hwcaps=-AVX2 --cpu 13

Contenders by default: TestPos and every vector kernel this CPU runs but the
one TestPos is bound to (its figures are TestPos's); with --baseline, each
vector kernel before ("avx2 base -O2") and after ("avx2 -O2").
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

from compare_placements import baseline_tree, build, source_tree

# The table's rows and columns: english<size>_<word>, as search_bench names them.
SIZES = [("4K", "4 KiB"), ("256K", "256 KiB"), ("8M", "8 MiB"), ("64M", "64 MiB")]
WORDS = [("zymurgy", 'first byte blank (" zymurgy")'), ("ebullient", '`e` ("ebullient")'),
         ("thixotropic", '`t` ("thixotropic")')]
REPEATED = [("a4K_ab", '"ab" in 4 KiB of `a`'), ("a4K_aaaaaaab", '"aaaaaaab" in 4 KiB of `a`')]
DEFAULT_ROWS = "english(4K|256K|8M|64M)_(zymurgy|ebullient|thixotropic)|a4K_ab|a4K_aaaaaaab"


def run_build(source):
    """scripts/bench.sh's default build of search_bench, made if missing."""
    out = os.path.join(source, "build", "bench", "run")
    binary = os.path.join(out, "bench", "search_bench")
    subprocess.run(["cmake", "-S", source, "-B", out, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DPOSBENCH_BUILD_APP=OFF",
                    "-DPOSBENCH_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", out, "--target", "search_bench", "-j", "8"], check=True,
                   stdout=subprocess.DEVNULL)
    return binary


def context(binary):
    """The benchmark's context (CPU, build, kernels), from a run of its
    shortest benchmark: one that matched nothing would print none."""
    out = subprocess.run([binary, "--benchmark_filter=^default_about/call$",
                          "--benchmark_min_time=0.001", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)["context"]


def default_contenders(ctx, baseline):
    vector = [k for k in ctx.get("kernels", "").split(",") if k and k != "scalar"]
    if baseline:
        return [f"{k}{copy}" for k in vector for copy in (" base -O2", " -O2")]
    bound = ctx.get("TestPos kernel")
    return ["TestPos"] + [k for k in vector if k != bound]


def best_times(binary, rows, contenders, blocks, min_time, cpu, hwcaps=None):
    """{workload: {contender: best seconds per call over the blocks}}."""
    # As given: the benchmark's regex reads a backslash before a blank or a
    # hyphen as an error, and contender names hold nothing else to escape.
    names = "|".join(contenders + ["memmem", "memchr"])
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        path = f.name
    command = ["taskset", "-c", cpu, binary, f"--benchmark_filter=^({rows})/({names})$",
               f"--benchmark_repetitions={blocks}", f"--benchmark_min_time={min_time}",
               "--benchmark_enable_random_interleaving=true", f"--benchmark_out={path}",
               "--benchmark_out_format=json"]
    env = dict(os.environ)
    if hwcaps:
        env["GLIBC_TUNABLES"] = f"glibc.cpu.hwcaps={hwcaps}"
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          env=env)
    if done.returncode != 0:
        sys.exit(f"{binary} failed:\n{done.stderr}")
    with open(path) as f:
        text = f.read()
    os.unlink(path)
    if not text:
        sys.exit(f"first_byte_table.py: no benchmark matches ^({rows})/({names})$")
    data = json.loads(text)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    best = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        work, who = b["run_name"].split("/", 1)
        seconds = b["real_time"] * scale[b["time_unit"]]
        row = best.setdefault(work, {})
        row[who] = min(row.get(who, seconds), seconds)
    return data, best


def cell(row, who):
    mine = row.get(who)
    if not mine or "memmem" not in row or "memchr" not in row:
        return "-"
    return f"{row['memmem'] / mine:.2f}× memmem, {mine / row['memchr']:.1f} of memchr"


def print_tables(best, contenders):
    for who in contenders:
        print(f"\n`{who}`\n")
        print("| text | " + " | ".join(title for _, title in WORDS) + " |")
        print("|---|" + "---|" * len(WORDS))
        for size, label in SIZES:
            cells = [cell(best.get(f"english{size}_{word}", {}), who) for word, _ in WORDS]
            if any(c != "-" for c in cells):
                print(f"| {label} | " + " | ".join(cells) + " |")
        for work, label in REPEATED:
            if work in best:
                print(f"| {label} | {cell(best[work], who)} | | |")
    # Any other row the filter took, one line per workload.
    known = {f"english{s}_{w}" for s, _ in SIZES for w, _ in WORDS} | {w for w, _ in REPEATED}
    others = [work for work in best if work not in known]
    if others:
        print("\n| workload | " + " | ".join(f"`{who}`" for who in contenders) + " |")
        print("|---|" + "---|" * len(contenders))
        for work in others:
            print(f"| {work} | " + " | ".join(cell(best[work], who) for who in contenders) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    which = parser.add_mutually_exclusive_group()
    which.add_argument("--binary", help="a search_bench or search_bench_levels to run")
    which.add_argument("--baseline", help="a commit of this repository, or another source tree, "
                       "whose kernels run beside this tree's")
    parser.add_argument("--contenders", help="comma-separated benchmark contender names")
    parser.add_argument("--blocks", type=int, default=9)
    parser.add_argument("--min-time", default="0.05", help="seconds per contender and block")
    parser.add_argument("--cpu", help="the one CPU to pin the run to")
    parser.add_argument("--rows", default=DEFAULT_ROWS, help="workload regex")
    parser.add_argument("--save", help="also write the benchmark's JSON output to this file")
    parser.add_argument("--glibc-hwcaps", help="glibc.cpu.hwcaps for the run, such as -AVX2")
    args = parser.parse_args()
    source = source_tree()
    if args.baseline:
        work = os.path.join(source, "build", "placements")
        binary = build(source, baseline_tree(source, args.baseline, work), "0:0", work)
    else:
        binary = os.path.abspath(args.binary) if args.binary else run_build(source)
    cpu = args.cpu or str(max(os.sched_getaffinity(0)))
    if not re.fullmatch(r"\d+", cpu):
        sys.exit("first_byte_table.py: --cpu takes one CPU number")
    ctx = context(binary)
    contenders = (args.contenders.split(",") if args.contenders
                  else default_contenders(ctx, args.baseline))
    data, best = best_times(binary, args.rows, contenders, args.blocks, args.min_time, cpu,
                            args.glibc_hwcaps)
    if args.save:
        with open(args.save, "w") as f:
            json.dump(data, f, indent=1)
    c = data["context"]
    print(f"{c.get('cpu', 'unknown CPU')}, pinned to CPU {cpu}; {c.get('compiler', '?')}, "
          f"{c.get('build type', '?')} ({c.get('flags', '?')}); glibc {c.get('glibc', '?')}"
          f"{' with glibc.cpu.hwcaps=' + args.glibc_hwcaps if args.glibc_hwcaps else ''}; "
          f"TestPos bound to the {c.get('TestPos kernel', '?')} kernel"
          f"{'; baseline ' + args.baseline if args.baseline else ''}. Best of {args.blocks} "
          f"blocks of {args.min_time} s per contender, contenders in random order.")
    print_tables(best, contenders)


if __name__ == "__main__":
    main()
