#!/usr/bin/env python3
"""Puts one benchmark run into the docs: the README's speed table and docs/speed.png.

    bench/update_docs.py RESULTS_DIR

RESULTS_DIR is what a full run of scripts/bench.sh left, for example
build/bench/run/results: its table.md (its first line names the commit and the
day of the run) replaces the README's lines between the two markers below, its
speed.png becomes docs/speed.png. scripts/bench.sh
--update-docs runs this after its run; nothing else in the work tree changes.
"""
import os
import shutil
import sys

BEGIN = "<!-- From here to the end marker, scripts/bench.sh --update-docs writes the table. -->"
END = "<!-- End of the table that scripts/bench.sh --update-docs writes. -->"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    results = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    table, chart = os.path.join(results, "table.md"), os.path.join(results, "speed.png")
    for path in (table, chart):
        if not os.path.isfile(path):
            sys.exit(f"update_docs.py: no {path}: run a full scripts/bench.sh first")
    readme = os.path.join(root, "README.md")
    with open(readme) as f:
        text = f.read()
    if text.count(BEGIN) != 1 or text.count(END) != 1 or text.index(BEGIN) > text.index(END):
        sys.exit(f"update_docs.py: {readme} lacks the speed table's two markers:\n{BEGIN}\n{END}")
    with open(table) as f:
        body = f.read().strip("\n")
    # The table's first line names the commit measured; a run from an older
    # scripts/bench.sh, or from a changed work tree, cannot say what it measured.
    first = body.split("\n", 1)[0]
    if not first.startswith("Commit ") or first.startswith("Commit unknown"):
        print(f"update_docs.py: warning: {table} names no commit", file=sys.stderr)
    elif "-dirty," in first.split(":", 1)[0]:
        print(f"update_docs.py: warning: {table} was measured in a changed work tree",
              file=sys.stderr)
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(readme, "w") as f:
        # Blank lines round the body, so that no marker is read as part of the table.
        f.write(f"{head}{BEGIN}\n\n{body}\n\n{END}{tail}")
    shutil.copyfile(chart, os.path.join(root, "docs", "speed.png"))
    print(f"Updated README.md (speed table) and docs/speed.png from {results}")


if __name__ == "__main__":
    main()
