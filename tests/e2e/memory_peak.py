#!/usr/bin/env python3
"""Measures the real posbench's peak memory around a Pos test on a large paste.

Not a test: run under an X server of its own,
`xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 120 -noreset" python3
tests/e2e/memory_peak.py --exe PATH`.
It pastes a text of --megabytes MB (ASCII lines of 64 bytes, the substring
near the start so the timed searches stop early) into the text field, then
prints the program's peak resident size (VmHWM) after the paste, after a
Pos test and after the whole log is copied (Ctrl+A, Ctrl+C in the log, the
copy read back through the clipboard), and what each step added, also as a
multiple of the text's size.
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise e2e.Failure("no VmHWM in /proc")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--megabytes", type=int, default=50)
    parser.add_argument("--locale", default="C.UTF-8")
    args = parser.parse_args()
    size = args.megabytes << 20
    line = ("line of a long pasted text, with filler, " * 2)[:63] + "\n"
    assert len(line) == 64
    text = "needle " + line * (size // 64)
    work = tempfile.mkdtemp(prefix="posbench-memory-")
    program = None
    try:
        e2e.set_resources(120)
        program = e2e.Program(args.exe, work, 120, args.locale)
        program.paste_into("Memo3", text)
        program.paste_into("Edit2", "needle")
        pasted = peak_kib(program.proc.pid)
        program.click("PostestBtn")
        tested = peak_kib(program.proc.pid)
        copy = program.read("Memo1", timeout=300.0)
        if not copy.startswith('Testing "Pos"function searching for "needle" in :'):
            raise e2e.Failure(f"the log's copy starts {copy[:80]!r}")
        copied = peak_kib(program.proc.pid)

        def step(name, after, before):
            added = (after - before) * 1024
            return (f"{after / 1024:.0f} MiB after {name} "
                    f"(+{added / 2**20:.0f} MiB = {added / len(text):.1f}x the text)")
        print(f"text {len(text) / 2**20:.1f} MiB: peak {pasted / 1024:.0f} MiB after the paste, "
              f"{step('the Pos test', tested, pasted)}, "
              f"{step('copying the log', copied, tested)}")
        program.close()
        return 0
    finally:
        if program:
            program.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
