#!/usr/bin/env python3
"""Checks that the kernels, as GCC built them at -O2 and at -O3, hold
only the functions they are meant to: each kernel's two entries, one scan per
kind of text and candidate check, and the long checks' tails. Everything the
scan loops call besides (the candidate walks, the checks, the step, the pick
of the check) is forced inline, so that an -O2 build, whose inline limit is a
third of -O3's, runs the same loops as -O3. A helper that falls out of line
shows here as a function of its own, or as a call from a scan; GCC 12 at -O2
once made the long scan a call per 128-byte step that way, at half the speed.

    check_kernel_code.py OBJDUMP O2_OBJECTS O3_OBJECTS

The object lists are comma-separated. Exits 1 with what it found where a
level holds another function or a call, or where the two levels differ in
the functions they hold.
"""
import os
import re
import subprocess
import sys

# Demangled names, with the template arguments and parameters left out.
ENTRY = re.compile(r"^posbench::search::find(From)?(Scalar|Sse2|Avx2|Avx512|Neon)$")
SCAN = re.compile(r"^posbench::search::\{anon\}::"
                  r"(scan<>|fewPositions|longPositions|(LongScan<>::)?(Scan|Steps|Dense|Candidates|Medium|MediumFromStart|MediumDense|Avx2Long|Avx2LongDense|Long|LongDense|LongSteps|LongStepsDense|FewerThanStep)<>::run)$")
TAIL = re.compile(r"::tailMatches$")


def without_clones(name):
    """The name without GCC's clone suffixes (` [clone .isra.0]`, ` [clone .cold]`)."""
    return re.sub(r" \[clone [^]]*\]", "", name)


def bare(name):
    """The name without template arguments, parameters, return type or clone
    suffix: `int ns::Kind<Rest>::run(...) [clone .isra.0]` -> `ns::Kind<>::run`, with
    `{anon}` for an anonymous namespace."""
    name = without_clones(name).replace("(anonymous namespace)", "{anon}")
    name = re.sub(r" const$", "", name)
    out, depth = [], 0
    for ch in name:
        if ch in "<(":
            if depth == 0:
                out.append("<>" if ch == "<" else "")
            depth += 1
        elif ch in ">)":
            depth -= 1
        elif depth == 0:
            out.append(ch)
    # Drop the return type of a template function ("int ns::scan<>").
    return "".join(out).split(" ")[-1]


def functions(objdump, objects):
    """{(object's file name, full demangled name): [call targets]} of every
    function in objects."""
    result = {}
    for obj in objects:
        text = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", obj], check=True,
                              capture_output=True, text=True).stdout
        current = None
        for line in text.splitlines():
            head = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
            if head:
                current = (os.path.basename(obj), head.group(1))
                result.setdefault(current, [])
                continue
            # x86-64's call, arm64's bl.
            call = re.search(r"\s(call|bl)\s+[0-9a-f]+ <(.*)>$", line)
            if call and current:
                result[current].append(re.sub(r"\+0x[0-9a-f]+$", "", call.group(2)))
    return result


def problems(level, found):
    out = []
    for (obj, name), calls in sorted(found.items()):
        short = bare(name)
        if not (ENTRY.match(short) or SCAN.match(short) or TAIL.search(short)):
            out.append(f"{level} {obj}: a function that should be inline: {name}")
        for target in sorted(set(calls)):
            if not TAIL.search(bare(target)):
                out.append(f"{level} {obj}: {name} calls {target}")
    return out


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    objdump = sys.argv[1]
    levels = {level: functions(objdump, [o for o in arg.split(",") if o])
              for level, arg in (("-O2", sys.argv[2]), ("-O3", sys.argv[3]))}
    report = []
    for level, found in levels.items():
        if not any(ENTRY.match(bare(name)) for _, name in found):
            report.append(f"{level}: no kernel entry found; is this the right build?")
        report += problems(level, found)
    # Clone suffixes and order may differ between the levels; the functions may not.
    names = {level: {(obj, without_clones(n)) for obj, n in found}
             for level, found in levels.items()}
    for obj, name in sorted(names["-O2"] ^ names["-O3"]):
        where = "-O2" if (obj, name) in names["-O2"] else "-O3"
        report.append(f"only at {where} in {obj}: {name}")
    for line in report:
        print(line)
    counts = ", ".join(f"{len(found)} functions at {level}" for level, found in levels.items())
    if report:
        print(f"kernel code: {len(report)} problem(s); {counts}")
        return 1
    print(f"kernel code: {counts}; no helper out of line, no call but the long checks' tails")
    return 0


if __name__ == "__main__":
    sys.exit(main())
