#!/usr/bin/env python3
"""Drives the real posbench under an X server the way a user does.

Run inside an X server of its own (xvfb-run; no window manager, so the window
stays where the program puts it and has no frame): `e2e.py --exe PATH
SCENARIO`. The driver sets the desktop's Xft.dpi, and finds the controls at
their design rectangles times dpi / 120 from the window's corner. Input goes
in through the X server (xdotool), text through the real clipboard (xclip),
pixels come from a screenshot (ImageMagick's import). Every wait polls with a
deadline.
"""

import argparse
import locale as libc_locale
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11_requests  # noqa: E402

TITLE = '"Pos" and "PosEx" function tests'
MAKER_ADDRESS = "https://tavro.example/"
DESIGN_DPI = 120
DESIGN_SIZE = (1053, 570)
# Client-area rectangles at 120 pixels per inch: left, top, width, height.
CONTROLS = {
    "PostestBtn": (443, 186, 92, 31),
    "Edit2": (443, 146, 267, 27),
    "PosExBtn": (591, 186, 92, 31),
    "Memo1": (443, 232, 566, 273),
    "Memo2": (39, 20, 386, 513),
    "StaticText1": (0, 547, 1053, 23),
    "Memo3": (443, 40, 444, 73),
}
PALE_YELLOW = (255, 255, 221)
# Variables that would let a desktop, not the program, decide the scale, the
# theme or the browser.
FOREIGN_VARIABLES = (
    "BROWSER", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION",
    "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI",
    "QT_QPA_PLATFORMTHEME", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
    "QT_STYLE_OVERRIDE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
)
# What the window starts with in Memo3 and Edit2.
DEFAULT_TEXT = ("This is a test sentence about bananas.  The sentence \n"
                "has about 7 words and about 100 characters (a bout), \n"
                "about.\n")
DEFAULT_SUBSTRING = "about"
# Stands for a "%6.1f" time field in an expected line.
TIME = "{time}"


class Failure(Exception):
    pass


def poll(what, probe, timeout=30.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def run(*args, data=None, timeout=60.0):
    done = subprocess.run(args, input=data, capture_output=True, timeout=timeout)
    if done.returncode != 0:
        raise Failure(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.decode()}")
    return done.stdout


def xdotool(*args):
    return run("xdotool", *args).decode()


def set_resources(dpi):
    with x11_requests.Display() as display:
        display.set_resources(f"Xft.dpi:\t{dpi}\n")


# --- the clipboard --------------------------------------------------------

def clipboard():
    done = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                          timeout=60)
    # xclip fails while nobody owns the clipboard: that reads as no text.
    return done.stdout.decode() if done.returncode == 0 else None


def set_clipboard(text):
    # xclip stays behind to serve the text; it must not hold our pipes open.
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                   timeout=60)
    # The process that owns the clipboard takes it a moment after the one we
    # started has gone.
    poll("xclip to own the clipboard", lambda: clipboard() == text)


# --- the program ----------------------------------------------------------

class Program:
    """One running posbench and its window."""

    def __init__(self, exe, work, dpi, locale="C.UTF-8", path_first=None, desktop=None):
        env = {k: v for k, v in os.environ.items() if k not in FOREIGN_VARIABLES}
        env.update(QT_QPA_PLATFORM="xcb", LC_ALL=locale, LANG=locale)
        # A desktop's own variables (its theme), where a scenario stands in for one.
        env.update(desktop or {})
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime
        if path_first:
            env["PATH"] = path_first + os.pathsep + env.get("PATH", "")
        self._log_path = os.path.join(work, "posbench.log")
        self._log = open(self._log_path, "wb")
        self.proc = subprocess.Popen([exe], env=env, stdin=subprocess.DEVNULL,
                                     stdout=self._log, stderr=subprocess.STDOUT)
        self.window = poll("the window titled " + TITLE, self._find_window)
        geometry = dict(line.split("=", 1)
                        for line in xdotool("getwindowgeometry", "--shell",
                                            str(self.window)).split())
        self.origin = (int(geometry["X"]), int(geometry["Y"]))
        self.size = (int(geometry["WIDTH"]), int(geometry["HEIGHT"]))
        self.scale = dpi / DESIGN_DPI
        want = tuple(round(d * self.scale) for d in DESIGN_SIZE)
        if any(abs(got - w) > 2 for got, w in zip(self.size, want)):
            raise Failure(f"at {dpi} dpi the window is {self.size}, not about {want}")
        self._display = x11_requests.Display()
        # No window manager gives it the keyboard, so we do, as a click would.
        xdotool("windowfocus", "--sync", str(self.window))
        self.settle()

    def settle(self, timeout=300.0):
        """Returns once the program has handled all input sent so far.

        The program answers a ping only from its event loop, so not while a
        test or a paste blocks it. Its X connection takes events in batches and
        may answer a ping before it has acted on input of the same batch; the
        second ping comes in a later batch, so its answer follows every input
        sent before the first.
        """
        deadline = time.monotonic() + timeout
        for _ in range(2):
            while not self._display.ping(self.window, timeout=1.0):
                if self.proc.poll() is not None:
                    raise Failure(f"posbench exited ({self.proc.returncode})")
                if time.monotonic() > deadline:
                    raise Failure(f"posbench did not answer for {timeout:.0f} s")

    def output(self):
        self._log.flush()
        with open(self._log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def _find_window(self):
        if self.proc.poll() is not None:
            raise Failure(f"posbench exited ({self.proc.returncode}) before showing its window")
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                               "^" + re.escape(TITLE) + "$"],
                              capture_output=True, text=True, timeout=30)
        ids = done.stdout.split()
        return int(ids[0]) if ids else None

    def point(self, control, fx=0.5, fy=0.5):
        """Screen pixel at the fractions fx, fy of `control`'s design rectangle."""
        left, top, width, height = CONTROLS[control]
        return (self.origin[0] + round((left + width * fx) * self.scale),
                self.origin[1] + round((top + height * fy) * self.scale))

    # Each input returns once the program has handled it (a click on a test
    # button: once the test has ended), unless settle=False.
    def click(self, control, settle=True):
        x, y = self.point(control)
        xdotool("mousemove", str(x), str(y), "click", "1")
        if settle:
            self.settle()

    def keys(self, *keys, settle=True):
        xdotool("key", "--clearmodifiers", *keys)
        if settle:
            self.settle()

    def type(self, text):
        xdotool("type", "--delay", "20", text)
        self.settle()

    def paste_into(self, control, text):
        """Replaces `control`'s text with `text` through the clipboard, and
        returns once the program has taken it: the clipboard may change next."""
        set_clipboard(text)
        self.click(control)
        self.keys("ctrl+a", "ctrl+v")

    def read(self, control=None, timeout=60.0):
        """The whole text of `control` (clicked first), or of the field that has
        the focus, copied out with Ctrl+A, Ctrl+C."""
        sentinel = f"nothing copied yet {time.monotonic_ns()}"
        set_clipboard(sentinel)
        if control:
            self.click(control)
        self.keys("ctrl+a", "ctrl+c")

        def copied():
            text = clipboard()
            return text if text not in (None, sentinel) else None
        # Events queue up behind a running test; the copy comes when it ends.
        return poll(f"Ctrl+C in {control or 'the focused field'}", copied, timeout=timeout)

    def close(self):
        """Closes the window as a window manager would; the program must end cleanly."""
        self._display.ask_to_close(self.window)
        try:
            code = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure("posbench still runs 30 s after its window was closed")
        if code != 0:
            raise Failure(f"posbench exited with {code}")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._display.close()


# --- reports --------------------------------------------------------------

def shown(text):
    """The log lines that appending `text` shows; a trailing break leaves an empty one."""
    return text.split("\n")


def pos_report(sub, text, positions, mark):
    return [f'Testing "Pos"function searching for "{sub}" in :', *shown(text),
            *[f"Match found at position {p}" for p in positions],
            f'1,000,000 calls: System "Pos" time = {TIME} microsecs per call',
            f'1,000,000 calls: Tavro Test "Pos" time = {TIME} microsecs per call',
            ""], mark


def pos_ex_report(sub, text, positions, mark):
    return [f'Testing "PosEx"function searching for all occurrences of "{sub}" in:',
            *shown(text),
            *[f"Match found at position {p}" for p in positions],
            f'1,000,000, calls:  System "PosEx" time = {TIME} microsecs per call, ',
            f'1,000,000 calls: Tavro Test "PosEx" time = {TIME} microsecs per call, ',
            ""], mark


def check_log(log, *reports):
    """Compares the copied log with the reports, line by line.

    A time field is "%6.1f" with the given decimal mark: blanks, digits, the
    mark, one digit, six characters, or more with no blank if the number is wider.
    """
    want = [(line, mark) for lines, mark in reports for line in lines]
    # A copy joins the log's lines with line breaks, so the empty line that
    # closes the last report leaves the text ending in one.
    got = log.split("\n")
    problems = []
    if len(got) != len(want):
        problems.append(f"{len(got)} lines, want {len(want)}")
    for i, (line, (template, mark)) in enumerate(zip(got, want)):
        if TIME in template:
            head, tail = template.split(TIME)
            field = line[len(head):len(line) - len(tail)] if (
                line.startswith(head) and line.endswith(tail)) else None
            if (field is not None and re.fullmatch(r" *\d+" + re.escape(mark) + r"\d", field)
                    and (len(field) == 6 or (len(field) > 6 and field[0] != " "))):
                continue
        elif line == template:
            continue
        problems.append(f"line {i + 1}: {line!r}\n  want {template!r}")
        if len(problems) > 5:
            break
    if problems:
        raise Failure("the log differs:\n" + "\n".join(problems))


# --- pixels ---------------------------------------------------------------

def screenshot(keep=None):
    raw = run("import", "-window", "root", "-depth", "8", "ppm:-")
    if keep:
        run("convert", "ppm:-", keep, data=raw)
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", raw)
    width = int(m.group(1))
    pixels = raw[m.end():]

    def at(x, y):
        i = 3 * (y * width + x)
        return tuple(pixels[i:i + 3])
    return at


def read_picture(path):
    """A picture file's width, height and RGB bytes, row by row."""
    raw = run("convert", path, "-depth", "8", "ppm:-")
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", raw)
    return int(m.group(1)), int(m.group(2)), raw[m.end():]


def _columns(row, want):
    """The first and last pixel of `row` in the colour `want`, or None."""
    first = row.find(want)
    while first != -1 and first % 3:
        first = row.find(want, first + 1)
    if first == -1:
        return None
    last = row.rfind(want)
    while last % 3:
        last = row.rfind(want, 0, last + 2)
    return first // 3, last // 3


def bounding_box(width, height, pixels, colour):
    """The smallest rectangle (left, top, right, bottom; inclusive) that holds
    every pixel of `colour`, or None."""
    want = bytes(colour)
    found = [(y, cols) for y in range(height)
             if (cols := _columns(pixels[3 * width * y:3 * width * (y + 1)], want))]
    if not found:
        return None
    return (min(c[0] for _, c in found), found[0][0],
            max(c[1] for _, c in found), found[-1][0])


# --- scenarios ------------------------------------------------------------

def scenario_start(program, work):
    """The window shows up under X; closing it ends the program cleanly."""


def scenario_reports(program, work):
    """Typed substring, pasted text, both buttons clicked: the two exact reports."""
    text = "one banana, two bananas,\nand a bandana.\n"
    program.paste_into("Memo3", text)
    program.click("Edit2")
    program.keys("ctrl+a")
    program.type("ana")
    program.click("PostestBtn")
    program.click("PosExBtn")
    # Overlapping occurrences all count; the line break before "and" is two bytes.
    check_log(program.read("Memo1"),
              pos_report("ana", text, [6], "."),
              pos_ex_report("ana", text, [6, 8, 18, 20, 37], "."))


def scenario_default_reports(program, work):
    """Both buttons clicked on the input the window starts with: the two reports."""
    program.click("PostestBtn")
    program.click("PosExBtn")
    # Each line break before an occurrence counts two bytes (CR LF).
    check_log(program.read("Memo1"),
              pos_report(DEFAULT_SUBSTRING, DEFAULT_TEXT, [25], "."),
              pos_ex_report(DEFAULT_SUBSTRING, DEFAULT_TEXT, [25, 60, 78, 111], "."))


def scenario_german(program, work):
    """Under de_DE.UTF-8: decimal commas, positions counted in UTF-8 bytes."""
    text = "Größe, höher, schön\nöfter\n"
    program.paste_into("Memo3", text)
    program.paste_into("Edit2", "ö")
    program.click("PosExBtn")
    program.click("PostestBtn")
    check_log(program.read("Memo1"),
              pos_ex_report("ö", text, [3, 11, 21, 26], ","),
              pos_report("ö", text, [3], ","))


def scenario_double_dpi(program, work):
    """At 240 dpi every control sits at twice its design pixels."""
    # In the client area, the note's pale yellow starts just inside 2 x (39, 20)
    # and ends just inside 2 x (39 + 386, 20 + 513); at any other scale one of
    # these fails.
    left, top, width, height = CONTROLS["Memo2"]
    ox, oy = program.origin
    inside = [(ox + 2 * left + 6, oy + 2 * top + 6),
              (ox + 2 * (left + width) - 6, oy + 2 * (top + height) - 6)]
    outside = [(ox + 2 * left - 6, oy + 2 * top - 6),
               (ox + 2 * (left + width) + 6, oy + 2 * (top + height) + 6)]
    shot = os.path.join(work, "double_dpi.png")

    def painted():
        at = screenshot(shot)
        return at if all(at(x, y) == PALE_YELLOW for x, y in inside) else None
    try:
        at = poll("the pale yellow note at twice its design rectangle", painted, timeout=20)
    except Failure:
        at = screenshot()
        raise Failure("at twice the design pixels: " + ", ".join(
            f"{p} is {at(*p)}" for p in inside + outside))
    for p in outside:
        if at(*p) == PALE_YELLOW:
            raise Failure(f"{p}, outside the note at twice its design size, is pale yellow")
    # Clicks at twice the design coordinates reach the button and the fields.
    program.click("PostestBtn")
    check_log(program.read("Memo1"),
              pos_report("about", "This is a test sentence about bananas.  The sentence \n"
                         "has about 7 words and about 100 characters (a bout), \n"
                         "about.\n", [25], "."))


def scenario_megabyte(program, work):
    """A pasted 1 MB text is read whole, searched and echoed in full."""
    # 16,384 lines of 64 bytes. The substring sits in the second line, so each
    # of the million timed searches stops early.
    lines = [f"line {i:05d} of a long pasted text, with filler, filler, fillers."
             for i in range(16384)]
    lines[1] = lines[1][:50] + "needle" + lines[1][56:]
    text = "\n".join(lines) + "\n"
    assert len(text) == 1 << 20
    program.paste_into("Memo3", text)
    program.paste_into("Edit2", "needle")
    program.click("PostestBtn")
    # 63 bytes and CR LF in line 1, then 50 bytes before the needle.
    check_log(program.read("Memo1", timeout=120), pos_report("needle", text, [116], "."))


def scenario_credit_line(program, work):
    """A click on the credit line hands the maker's address to xdg-open, once."""
    program.click("StaticText1")
    record = os.path.join(work, "opened")
    poll("xdg-open to be called", lambda: os.path.exists(record))
    program.close()
    with open(record) as f:
        calls = f.read().splitlines()
    if calls != [MAKER_ADDRESS]:
        raise Failure(f"xdg-open was given {calls}, want [{MAKER_ADDRESS!r}]")


def stand_in_xdg_open(work):
    """A directory for PATH whose xdg-open only writes its arguments down."""
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    script = os.path.join(bin_dir, "xdg-open")
    record = os.path.join(work, "opened")
    with open(script, "w") as f:
        # One line per call, its arguments joined by blanks; the record
        # appears only once its line is whole.
        f.write(f"#!/bin/sh\necho \"$*\" >> '{record}.part'\n"
                f"cp '{record}.part' '{record}.new' && mv '{record}.new' '{record}'\n")
    os.chmod(script, 0o755)
    return bin_dir


def scenario_clipboard_keys(program, work):
    """Ctrl+A selects all, Ctrl+V replaces it, Ctrl+C copies it, in every field."""
    for control, text in (("Edit2", "replaced substring \u00e4\u00df"),
                          ("Memo3", "first replaced line\nsecond \u00e4\u00df line\n"),
                          ("Memo1", "log line\nanother log line"),
                          ("Memo2", "a new note\n\n  with blanks  \n")):
        program.paste_into(control, text)
        got = program.read(control)
        if got != text:
            raise Failure(f"{control}: pasted {text!r} over everything, copied back {got!r}")
    # The program reads what the fields now hold.
    program.click("PostestBtn")
    check_log(program.read("Memo1"),
              ("log line\nanother log line".split("\n"), "."),
              pos_report("replaced substring \u00e4\u00df",
                         "first replaced line\nsecond \u00e4\u00df line\n", [], "."))


def scenario_tab_order(program, work):
    """Tab walks PostestBtn, Edit2, PosExBtn, Memo1, Memo2, StaticText1, Memo3.

    Keyboard only, after the set-up: each field shows it has the focus by
    what Ctrl+C copies out of it, each button and the credit line by what
    Space does there.
    """
    contents = {"Edit2": "three", "Memo1": "memo one", "Memo2": "memo two",
                "Memo3": "memo three\n"}
    for control, text in contents.items():
        program.paste_into(control, text)
    # Memo3, clicked last, is the last stop: the next Tab wraps to the first.
    program.keys("Tab", "space")  # PostestBtn: a Pos report
    program.keys("Tab")
    if program.read() != contents["Edit2"]:
        raise Failure("the second Tab stop is not Edit2")
    program.keys("Tab", "space")  # PosExBtn: a PosEx report
    program.keys("Tab")
    # A memo that kept the Tab as a character would show it here.
    check_log(program.read(), ([contents["Memo1"]], "."),
              pos_report("three", contents["Memo3"], [6], "."),
              pos_ex_report("three", contents["Memo3"], [6], "."))
    program.keys("Tab")
    if program.read() != contents["Memo2"]:
        raise Failure("the fifth Tab stop is not Memo2")
    program.keys("Tab", "space")  # StaticText1: the maker's page
    record = os.path.join(work, "opened")
    poll("Space on the credit line to call xdg-open", lambda: os.path.exists(record))
    program.keys("Tab")
    if program.read() != contents["Memo3"]:
        raise Failure("the seventh Tab stop is not Memo3")
    # And back: Shift+Tab from the first stop wraps to the last.
    program.keys("Tab", "shift+Tab")
    if program.read() != contents["Memo3"]:
        raise Failure("Shift+Tab from PostestBtn does not go back to Memo3")


def scenario_latin1(program, work):
    """Under de_DE.ISO-8859-1 a position counts Latin-1 bytes, one per letter."""
    text = "Größe über about\n"
    program.paste_into("Memo3", text)
    program.paste_into("Edit2", "about")
    program.click("PostestBtn")
    program.paste_into("Edit2", "e")
    program.click("PosExBtn")
    # In UTF-8 these would be 15 and 6, 11: ö, ß and ü take two bytes there.
    check_log(program.read("Memo1"),
              pos_report("about", text, [12], ","),
              pos_ex_report("e", text, [5, 9], ","))


def scenario_impatient_clicks(program, work):
    """Clicks made while a test blocks the window are dropped, not run later."""
    # The test must block the window far longer than the clicks below take,
    # on a fast CPU and under emulation alike, where the searches run tens of
    # times slower. No occurrence in a text without a q: each of the
    # 2,000,000 timed searches skips through it all for the first letter. A
    # first test on 4 kB times this machine (its two times per call, in
    # microseconds, add up to the seconds the window was blocked), and the
    # text is then made long enough to block for about five seconds, at most
    # 100 kB (a few seconds on a fast CPU, whose 4 kB times round to 0.1).
    phrase = "a long text that lacks the word, "
    probe = (phrase * 200)[:4000]
    program.paste_into("Memo3", probe)
    program.paste_into("Edit2", "quiz")
    program.click("PostestBtn")
    log = program.read("Memo1")
    probe_report = pos_report("quiz", probe, [], ".")
    check_log(log, probe_report)
    blocked = sum(float(t) for t in re.findall(r"time = +([0-9.]+) microsecs", log))
    length = int(min(100000, len(probe) * 5.0 / max(blocked, 0.05)))
    text = (phrase * (length // len(phrase) + 1))[:max(length, len(probe))]
    program.paste_into("Memo3", text)
    program.click("PostestBtn", settle=False)
    for _ in range(3):
        program.click("PostestBtn", settle=False)
    program.settle()
    check_log(program.read("Memo1"), probe_report, pos_report("quiz", text, [], "."))
    # And the window answers again once the test is over.
    program.click("PostestBtn")
    check_log(program.read("Memo1"), probe_report, pos_report("quiz", text, [], "."),
              pos_report("quiz", text, [], "."))


def scenario_slow_machine(program, work):
    """Pastes land in their own fields when the program takes its time."""
    # A frozen program stands for a slow machine: it takes each paste only
    # after the driver could have put the next text on the clipboard.
    program.proc.send_signal(signal.SIGSTOP)
    thaw = threading.Timer(2.0, program.proc.send_signal, [signal.SIGCONT])
    thaw.start()
    try:
        text = "first pasted text\n"
        program.paste_into("Memo3", text)
        program.paste_into("Edit2", "pasted")
    finally:
        thaw.join()
    program.click("PostestBtn")
    check_log(program.read("Memo1"), pos_report("pasted", text, [7], "."))


# --- dark desktops ----------------------------------------------------------

# The desktop each theme scenario stands in for: the variables it would set.
# GTK's own dark Adwaita through Qt's GTK platform theme (Debian's
# qt6-gtk-platformtheme); and the same platform theme on a desktop that serves
# its GTK theme through XSETTINGS, as GNOME's settings daemon does on X11
# (xsettingsd stands in for it), where the user switches to the dark style
# while the program runs: from Qt 6.8 Qt follows that with a dark palette and
# reports the dark colour scheme.
DESKTOPS = {
    "light_colours": {},
    "dark_gtk": {"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark"},
    "dark_scheme": {"QT_QPA_PLATFORMTHEME": "gtk3"},
}
READABLE = 4.5


def relative_luminance(colour):
    """WCAG 2's relative luminance of an sRGB colour of 8-bit channels."""
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = relative_luminance(a), relative_luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def colours_in(program, at, control, inset):
    """Every colour that shows inside `control`, `inset` pixels in from its edges."""
    left, top = program.point(control, 0, 0)
    right, bottom = program.point(control, 1, 1)
    return {at(x, y) for y in range(top + inset, bottom - inset)
            for x in range(left + inset, right - inset)}


def measure_colours(program, work, name):
    """The note's background and text colour, and the credit line's background
    and text colour, from a screenshot: a text's colour is the one of its pixels
    that stands out most from the background, the core of a stroke, where no
    smoothing blends the two."""
    at = screenshot(os.path.join(work, f"{name}.png"))
    # Inside the frames, which a theme may draw in any colour.
    inset = round(6 * program.scale)
    x, y = program.point("Memo2", 1, 1)
    note_back = at(x - inset, y - inset)
    note_text = max(colours_in(program, at, "Memo2", inset), key=lambda c: contrast(c, note_back))
    # The line's text is centred: its ends show the window behind it.
    credit_back = at(*program.point("StaticText1", 0.01, 0.5))
    credit_text = max(colours_in(program, at, "StaticText1", 1),
                      key=lambda c: contrast(c, credit_back))
    return note_back, note_text, credit_back, credit_text


def scenario_light_colours(program, work):
    """On a light desktop the note and the credit line keep their designed colours
    exactly: black text on the pale yellow, pure blue on the window."""
    def designed():
        got = measure_colours(program, work, "light_colours")
        return got if got[0] == PALE_YELLOW and got[1] == (0, 0, 0) and got[3] == (0, 0, 255) \
            else None
    try:
        poll("the designed colours", designed, timeout=20)
    except Failure:
        raise Failure("note %s text %s, credit line %s text %s" %
                      measure_colours(program, work, "light_colours"))


def scenario_dark(program, work, name):
    """On a dark desktop the note's text and the credit line read at 4.5:1 or
    better on what lies behind them, measured in the window's pixels."""
    def readable():
        got = note_back, note_text, credit_back, credit_text = measure_colours(
            program, work, name)
        # The theme must have made the window dark, or this shows nothing.
        dark = contrast(credit_back, (255, 255, 255)) >= READABLE
        return got if dark and note_back == PALE_YELLOW and contrast(
            note_text, note_back) >= READABLE and contrast(
            credit_text, credit_back) >= READABLE else None
    try:
        note_back, note_text, credit_back, credit_text = poll(
            "readable colours on a dark window", readable, timeout=20)
    except Failure:
        note_back, note_text, credit_back, credit_text = measure_colours(program, work, name)
        raise Failure(
            f"window {credit_back}: note text {note_text} on {note_back} at "
            f"{contrast(note_text, note_back):.2f}:1, credit line {credit_text} at "
            f"{contrast(credit_text, credit_back):.2f}:1; want a dark window, the pale "
            f"yellow note and {READABLE}:1")
    print(f"e2e {name}: window {credit_back}; note text {note_text} on {note_back}: "
          f"{contrast(note_text, note_back):.2f}:1; credit line {credit_text}: "
          f"{contrast(credit_text, credit_back):.2f}:1")


class XSettings:
    """xsettingsd serving the desktop's GTK theme to this X server's clients."""

    def __init__(self, work, theme):
        self._config = os.path.join(work, "xsettingsd.conf")
        self._log_path = os.path.join(work, "xsettingsd.log")
        self._write(theme)
        self._log = open(self._log_path, "wb")
        self.proc = subprocess.Popen(["xsettingsd", "-c", self._config],
                                     stdin=subprocess.DEVNULL, stdout=self._log,
                                     stderr=subprocess.STDOUT)
        poll("xsettingsd to serve the settings",
             lambda: "Took ownership of selection" in self._said())

    def _write(self, theme):
        with open(self._config, "w") as f:
            f.write(f'Net/ThemeName "{theme}"\n')

    def _said(self):
        if self.proc.poll() is not None:
            raise Failure(f"xsettingsd exited ({self.proc.returncode}): {self._read()}")
        return self._read()

    def _read(self):
        with open(self._log_path, errors="replace") as f:
            return f.read()

    def switch(self, theme):
        """Serves `theme` from now on, as a desktop whose user switched to it."""
        loaded = self._said().count("Loaded")
        self._write(theme)
        self.proc.send_signal(signal.SIGHUP)
        poll("xsettingsd to reload", lambda: self._said().count("Loaded") > loaded)

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self._log.close()


def note_and_credit_pixels(program, at):
    """Every pixel of the note and of the credit line."""
    pixels = []
    for control in ("Memo2", "StaticText1"):
        left, top = program.point(control, 0, 0)
        right, bottom = program.point(control, 1, 1)
        pixels += [at(x, y) for y in range(top, bottom) for x in range(left, right)]
    return pixels


def scenario_dark_scheme(program, work, xsettings):
    """The desktop switches to its dark style while the window is open, and back:
    dark, the note's text and the credit line read at 4.5:1 or better; light
    again, they show the very pixels they started with."""
    before = measure_colours(program, work, "dark_scheme_light")
    light_pixels = note_and_credit_pixels(program, screenshot())
    xsettings.switch("Adwaita-dark")
    scenario_dark(program, work, "dark_scheme")
    xsettings.switch("Adwaita")
    try:
        poll("the light window's pixels again",
             lambda: note_and_credit_pixels(program, screenshot()) == light_pixels, timeout=20)
    except Failure:
        raise Failure("light again: note %s text %s, credit line %s text %s; " %
                      measure_colours(program, work, "dark_scheme_light_again") +
                      "before the switch: note %s text %s, credit line %s text %s" % before)


def is_platform_plugin(name, plugin):
    """Whether `name` in Qt's platforms folder is a file of the platform
    `plugin`: libqxcb.so; libqwayland.so (Qt 6.11) or libqwayland-generic.so,
    libqwayland-egl.so, ... (Qt 6.4 and 6.8)."""
    return name == f"libq{plugin}.so" or name.startswith(f"libq{plugin}-")


def without_platform_plugin(exe, work, plugin, platforms):
    """A copy of the program whose Qt finds every plugin of this system but the
    platform `plugin`: a qt.conf beside the copy points Qt at a plugin tree of
    links, as a system without that plugin's package has it. `platforms` is
    the system's folder of platform plugins. Returns the copy and the plugin
    files it goes without."""
    folder = os.path.join(work, f"without-{plugin}")
    tree = os.path.join(folder, "plugins")
    os.makedirs(os.path.join(tree, "platforms"))
    system = os.path.dirname(os.path.abspath(platforms))
    for kind in os.listdir(system):
        if kind != "platforms":
            os.symlink(os.path.join(system, kind), os.path.join(tree, kind))
    left_out = []
    for name in sorted(os.listdir(platforms)):
        if is_platform_plugin(name, plugin):
            left_out.append(os.path.join(platforms, name))
        else:
            os.symlink(os.path.join(platforms, name), os.path.join(tree, "platforms", name))
    # Where the files are named otherwise, the copy would still have the
    # plugin and prove nothing.
    if not left_out:
        raise Failure(f"no {plugin} platform plugin among {sorted(os.listdir(platforms))} "
                      f"in {platforms}: nothing to leave out")
    copy = os.path.join(folder, "posbench")
    shutil.copy(exe, copy)
    with open(os.path.join(folder, "qt.conf"), "w") as f:
        f.write(f"[Paths]\nPlugins={tree}\n")
    return copy, left_out


def package_depends(package):
    """The packages `package` depends on, from dpkg when it is installed, else
    from apt's lists; None when neither knows it."""
    for command in (["dpkg-query", "-W", "-f=${Depends}", package],
                    ["apt-cache", "show", "--no-all-versions", package]):
        try:
            done = subprocess.run(command, capture_output=True, text=True, timeout=60)
        except FileNotFoundError:
            continue
        if done.returncode != 0 or not done.stdout.strip():
            continue
        field = done.stdout
        if command[0] == "apt-cache":
            found = re.search(r"^(?:Pre-)?Depends: (.*)$", done.stdout, re.M)
            field = found.group(1) if found else ""
        return {re.split(r"[ :(]", alternative.strip())[0]
                for part in field.split(",") for alternative in part.split("|") if alternative.strip()}
    return None


def check_named_package(said, plugin, left_out):
    """The package the message names must bring the plugin on this system: it
    holds the plugin's files, or depends on the package that does (Qt 6.11's
    qt6-wayland on libqt6waylandclient6, say). Plugins of a Qt that no Debian
    package installed are not checked."""
    named = re.search(r"sudo apt install (?:--reinstall )?(\S+)", said)
    if not named:
        raise Failure(f"without the {plugin} plugin the message names no package: {said!r}")
    named = named.group(1)
    for path in left_out:
        done = subprocess.run(["dpkg-query", "-S", os.path.realpath(path)],
                              capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            continue
        owners = {line.split(":")[0] for line in done.stdout.splitlines() if ":" in line}
        if named in owners:
            continue
        depends = package_depends(named)
        if depends is None:
            raise Failure(f"the message names {named}, which neither dpkg nor apt knows; "
                          f"{path} is in {', '.join(sorted(owners))}")
        if not owners & depends:
            raise Failure(f"the message names {named}, which neither holds {path} nor depends on "
                          f"{', '.join(sorted(owners))}, which does")


def missing_plugin(exe, work, platforms):
    """Under X11 without Qt's X11 plugin, the program names a package that brings it."""
    copy, left_out = without_platform_plugin(exe, work, "xcb", platforms)
    env = {k: v for k, v in os.environ.items()
           if k not in FOREIGN_VARIABLES and k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["XDG_RUNTIME_DIR"] = work
    done = subprocess.run([copy], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=60)
    said = done.stderr.decode(errors="replace")
    if done.returncode != 1 or "X11 platform plugin is missing" not in said:
        raise Failure(f"without the X11 plugin: exit {done.returncode}, said {said!r}")
    check_named_package(said, "X11", left_out)


def no_display(exe, work):
    """Without a display the program says what it needs and exits with 1."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["XDG_RUNTIME_DIR"] = work
    # No display at all, and one whose X server is not there.
    for extra in ({}, {"DISPLAY": ":9876"}):
        done = subprocess.run([exe], env={**env, **extra}, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        said = done.stderr.decode(errors="replace")
        if (done.returncode != 1 or "needs a graphical session (X11 or Wayland)" not in said
                or "Reinstalling" in said):
            raise Failure(f"with {extra or 'no display'}: exit {done.returncode}, said {said!r}")


SCENARIOS = {
    "start": scenario_start,
    "reports": scenario_reports,
    "default_reports": scenario_default_reports,
    "german": scenario_german,
    "double_dpi": scenario_double_dpi,
    "megabyte": scenario_megabyte,
    "credit_line": scenario_credit_line,
    "clipboard_keys": scenario_clipboard_keys,
    "tab_order": scenario_tab_order,
    "latin1": scenario_latin1,
    "impatient_clicks": scenario_impatient_clicks,
    "slow_machine": scenario_slow_machine,
    "light_colours": scenario_light_colours,
    "dark_gtk": lambda program, work: scenario_dark(program, work, "dark_gtk"),
    "dark_scheme": None,
    "no_display": None,
    "missing_plugin": None,
}


def check_locale(name):
    """Fails unless the C library can load the locale: without it the program
    falls back to C, and its positions and decimal point would look like its
    own fault."""
    try:
        before = libc_locale.setlocale(libc_locale.LC_ALL)
        libc_locale.setlocale(libc_locale.LC_ALL, name)
        libc_locale.setlocale(libc_locale.LC_ALL, before)
    except libc_locale.Error:
        raise Failure(f"the locale {name} is not installed (locale -a does not list it); "
                      "bash scripts/deps.sh test makes it") from None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True, help="the posbench executable")
    parser.add_argument("--dpi", type=int, default=DESIGN_DPI,
                        help="the desktop's Xft.dpi (the X server's -dpi should match)")
    parser.add_argument("--locale", default="C.UTF-8")
    parser.add_argument("--keep", help="a directory that keeps the screenshots and the log")
    parser.add_argument("--platform-plugins", help="the system's folder of Qt platform plugins")
    parser.add_argument("scenario", choices=SCENARIOS)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="posbench-e2e-")
    program = None
    xsettings = None
    try:
        check_locale(args.locale)
        if args.scenario == "no_display":
            no_display(args.exe, work)
            print(f"e2e {args.scenario}: passed")
            return 0
        if args.scenario == "missing_plugin":
            missing_plugin(args.exe, work, args.platform_plugins)
            print(f"e2e {args.scenario}: passed")
            return 0
        set_resources(args.dpi)
        path_first = stand_in_xdg_open(work) if args.scenario in (
            "credit_line", "tab_order") else None
        if args.scenario == "dark_scheme":
            xsettings = XSettings(work, "Adwaita")
        program = Program(args.exe, work, args.dpi, args.locale, path_first,
                          DESKTOPS.get(args.scenario))
        if xsettings:
            scenario_dark_scheme(program, work, xsettings)
        else:
            SCENARIOS[args.scenario](program, work)
        if program.proc.poll() is None:
            program.close()
        print(f"e2e {args.scenario}: passed")
        return 0
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"e2e {args.scenario}: FAILED: {failure}", file=sys.stderr)
        if program:
            print(f"--- posbench output:\n{program.output()}", file=sys.stderr)
        if args.keep:
            print(f"--- screenshots and output kept in {args.keep}", file=sys.stderr)
        return 1
    finally:
        if program:
            program.kill()
        if xsettings:
            xsettings.stop()
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            for name in os.listdir(work):
                if name.endswith((".png", ".log")):
                    shutil.copy(os.path.join(work, name), args.keep)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
