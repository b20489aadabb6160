#!/usr/bin/env python3
"""Puts one benchmark run into the docs: docs/speed.md, the README's short table, docs/speed.png.

    bench/update_docs.py RESULTS_DIR

RESULTS_DIR is what a full run of scripts/bench.sh left, for example
build/bench/run/results. Its table.md (its first line names the commit and the
day of the run) replaces the lines of docs/speed.md between the two markers
below; the README's lines between its own two markers get the first line's
commit, day and machine and a short table of the rows in SHORT_ROWS, each
named by what it searches. Its speed.png becomes docs/speed.png. scripts/bench.sh
--update-docs runs this after its run; nothing else in the work tree changes,
and nothing at all when a marker or a row is missing.
"""
import os
import shutil
import sys

BEGIN = "<!-- From here to the end marker, scripts/bench.sh --update-docs writes the table. -->"
END = "<!-- End of the table that scripts/bench.sh --update-docs writes. -->"
SHORT_BEGIN = ("<!-- From here to the end marker, scripts/bench.sh --update-docs writes the short"
               " table. -->")
SHORT_END = "<!-- End of the short table that scripts/bench.sh --update-docs writes. -->"

# The README's rows, one of each kind, as a reader who has not seen the row
# names would put them (docs/speed.md defines the names).
SHORT_ROWS = [
    ("default_about", "`about` in the window's default text (118 bytes)"),
    ("english4K_rare", "4 KiB of English-like text, the needle's first byte rare (`q`)"),
    ("english4K_blank", "4 KiB, the first byte very common (a blank)"),
    ("english64M_rare", "64 MiB, the first byte rare"),
    ("english64M_blank", "64 MiB, the first byte very common"),
    ("english4K_the_findall", "every `the` in 4 KiB (find-all passes)"),
]
SHORT_COLUMNS = ["TestPos", "vs find", "vs memmem"]


def fail(message):
    sys.exit(f"update_docs.py: {message}")


def between(text, begin, end, body, path):
    """The text with the lines between the two markers replaced by body."""
    if text.count(begin) != 1 or text.count(end) != 1 or text.index(begin) > text.index(end):
        fail(f"{path} lacks the two markers:\n{begin}\n{end}")
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    # Blank lines round the body, so that no marker is read as part of a table.
    return f"{head}{begin}\n\n{body}\n\n{end}{tail}"


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def short_table(body, table):
    """The README's lines: where and what was measured, then SHORT_ROWS."""
    lines = body.split("\n")
    head = next((i for i, line in enumerate(lines) if line.startswith("| workload |")), None)
    if head is None:
        fail(f"{table} holds no table whose first column is workload")
    names = cells(lines[head])
    missing = [c for c in SHORT_COLUMNS if c not in names]
    if missing:
        fail(f"{table} has no column {', '.join(missing)}")
    rows = {}
    for line in lines[head + 2:]:
        if not line.startswith("|"):
            break
        row = dict(zip(names, cells(line)))
        rows[row["workload"]] = row
    missing = [work for work, _ in SHORT_ROWS if work not in rows]
    if missing:
        fail(f"{table} has no row {', '.join(missing)}, which the README's short table shows:"
             " name another in bench/update_docs.py's SHORT_ROWS")
    # "Commit C, DAY: CPU, ..., pinned to CPU N; compiler, build; glibc; TestPos
    # bound to ...": the part before TestPos's kernel says where it ran.
    where = lines[0].split("; TestPos bound", 1)[0].rstrip(".")
    out = [f"{where}:", "",
           "| what is searched | " + " | ".join(SHORT_COLUMNS) + " |",
           "|---|" + "---:|" * len(SHORT_COLUMNS)]
    for work, label in SHORT_ROWS:
        out.append(f"| {label} | " + " | ".join(rows[work][c] for c in SHORT_COLUMNS) + " |")
    return "\n".join(out)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    results = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    table, chart = os.path.join(results, "table.md"), os.path.join(results, "speed.png")
    for path in (table, chart):
        if not os.path.isfile(path):
            fail(f"no {path}: run a full scripts/bench.sh first")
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
    # Everything is worked out before anything is written.
    updates = {}
    for name, begin, end, text in (
            (os.path.join("docs", "speed.md"), BEGIN, END, body),
            ("README.md", SHORT_BEGIN, SHORT_END, short_table(body, table))):
        path = os.path.join(root, name)
        with open(path) as f:
            updates[path] = between(f.read(), begin, end, text, path)
    for path, text in updates.items():
        with open(path, "w") as f:
            f.write(text)
    shutil.copyfile(chart, os.path.join(root, "docs", "speed.png"))
    print(f"Updated docs/speed.md, README.md (short table) and docs/speed.png from {results}")


if __name__ == "__main__":
    main()
