#!/usr/bin/env python3
"""Drives the real posbench through the accessibility bus, as assistive tools do.

Run inside an X server of its own (xvfb-run): `atspi_test.py --exe PATH
SCENARIO`. The driver starts a D-Bus session bus of its own (dbus-run-session),
whose AT-SPI bus launcher starts the accessibility bus; it turns accessibility
on there as a desktop does when a screen reader starts, so the program joins
the bus by itself. Then it reads and works the window only through AT-SPI,
with clients the project did not write: pyatspi, and dogtail to find fields
by their labels. The controls are told apart by where they sit in the window,
not by what they are called, so a missing name shows as one. Every wait polls
with a deadline.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import Failure, poll  # noqa: E402

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

# The labels, which are not focusable, at their design corners (120 dpi).
LABELS = {"Label1": (443, 20), "Label2": (443, 127)}
CREDIT_NAME = "Tavro, 2005-2026  -  " + e2e.MAKER_ADDRESS
# What a screen reader is to say for each focusable control, in tab order.
FOCUSABLE = (
    ("PostestBtn", pyatspi.ROLE_PUSH_BUTTON, "Pos Test"),
    ("Edit2", pyatspi.ROLE_TEXT, "Substring to search for"),
    ("PosExBtn", pyatspi.ROLE_PUSH_BUTTON, "PosEx test"),
    ("Memo1", pyatspi.ROLE_TEXT, "Log"),
    ("Memo2", pyatspi.ROLE_TEXT, "Note"),
    ("StaticText1", pyatspi.ROLE_LINK, CREDIT_NAME),
    ("Memo3", pyatspi.ROLE_TEXT, "String to search"),
)
FIELDS = ("Edit2", "Memo1", "Memo2", "Memo3")
# Each label names its field.
LABELLED = {"Label1": "Memo3", "Label2": "Edit2"}
# Variables that would send the program or the driver to another desktop's
# accessibility bus.
FOREIGN_BUS_VARIABLES = ("AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS")
# The action that works a button, and a link, in Qt's and GTK's names.
PRESS_ACTIONS = ("press", "click", "activate", "jump")


def turn_accessibility_on():
    """Sets the bus's IsEnabled, as a desktop does when a screen reader starts."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                         GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 10000, None)


def states(node):
    return set(node.getState().getStates())


def rect(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x, extents.y, extents.width, extents.height


def answer(what, probe, timeout=60.0):
    """Polls `probe`, a call over the bus; a call that the program, busy with
    a test, does not answer in time counts as no answer yet. So does a control
    that shows none of the interface asked for: libatspi asks the program for
    a control's interfaces on each query, and when that call times out (a
    sanitizer build under emulation, busy with a timed run) it reports none."""
    missing = {"tries": 0, "last": False}

    def tried():
        missing["last"] = False
        try:
            return probe()
        except GLib.GError:
            return None
        except NotImplementedError:
            missing["tries"] += 1
            missing["last"] = True
            return None
    try:
        return poll(what, tried, timeout=timeout)
    except Failure as failure:
        if not missing["last"]:
            raise
        raise Failure(f"{failure}: the control showed no such interface, on the last try and "
                      f"{missing['tries'] - 1} others") from None


class Window:
    """The program's window as AT-SPI shows it."""

    def __init__(self, program):
        self.program = program
        desktop = pyatspi.Registry.getDesktop(0)
        # Read everything fresh from the program: libatspi would otherwise
        # answer from a cache that only its (here unused) event loop updates.
        Atspi.Accessible.set_cache_mask(desktop, Atspi.Cache.NONE)

        def registered():
            if program.proc.poll() is not None:
                raise Failure(f"posbench exited ({program.proc.returncode}) before it "
                              "joined the accessibility bus")
            desktop.clearCache()
            for app in desktop:
                if app is not None and app.get_process_id() == program.proc.pid:
                    return app
            return None
        self.app = poll("posbench on the accessibility bus", registered, timeout=30)
        self.frame = answer("the window on the bus", lambda: self._frame())
        self.controls = self._find_controls()

    def _frame(self):
        for node in self.app:
            if node is not None and node.name == e2e.TITLE:
                return node
        return None

    def descendants(self, node=None):
        for child in node or self.frame:
            if child is not None:
                yield child
                yield from self.descendants(child)

    def _find_controls(self):
        """The window's children by their place: a control sits at its design
        corner times the scale from the window's corner. The scale is taken
        from the window's own size, since Qt versions report extents in
        different pixels (logical or the screen's)."""
        ox, oy, width, _ = rect(self.frame)
        scale = width / e2e.DESIGN_SIZE[0]
        corners = {name: box[:2] for name, box in e2e.CONTROLS.items()}
        corners.update(LABELS)
        found = {}
        for child in self.frame:
            x, y, _, _ = rect(child)
            for name, (left, top) in corners.items():
                if abs((x - ox) / scale - left) <= 3 and abs((y - oy) / scale - top) <= 3:
                    found[name] = child
        missing = sorted(set(corners) - set(found))
        if missing:
            raise Failure(f"no accessible object at the place of {', '.join(missing)} "
                          f"(window at {rect(self.frame)}, children at "
                          f"{[rect(child) for child in self.frame]})")
        return found

    def __getitem__(self, name):
        return self.controls[name]

    def press(self, name):
        """Works the control through its Action interface: its press action."""
        action = self[name].queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for i, got in enumerate(names):
            if got.lower() in PRESS_ACTIONS:
                if not action.doAction(i):
                    raise Failure(f"{name}: the action {got!r} was refused")
                return
        raise Failure(f"{name} has no press action, only {names}")

    def set_text(self, name, text):
        if not self[name].queryEditableText().setTextContents(text):
            raise Failure(f"{name}: EditableText refused the text")

    def text(self, name):
        return self[name].queryText().getText(0, -1)


def wait_for_log(window, *reports):
    """Reads the log through AT-SPI until it holds just these reports."""
    last = [None]

    def holds():
        last[0] = window.text("Memo1")
        try:
            e2e.check_log(last[0], *reports)
            return True
        except Failure:
            return False
    try:
        answer("the reports in the log", holds, timeout=120)
    except Failure:
        e2e.check_log(last[0] or "", *reports)
        raise


# --- scenarios ------------------------------------------------------------

def scenario_names(window, work):
    """What a screen reader finds: each focusable control named, with the role
    it acts as; the labels tied to their fields; the fields editable; focus
    where Tab puts it. Every problem is reported, not only the first."""
    problems = []
    for name, role, want in FOCUSABLE:
        node = window[name]
        if node.getRole() != role:
            problems.append(f"{name} has the role {node.getRoleName()!r}, "
                            f"want {Atspi.Role.get_name(role)!r}")
        if node.name != want:
            problems.append(f"{name} is named {node.name!r}, want {want!r}")
        if pyatspi.STATE_FOCUSABLE not in states(node):
            problems.append(f"{name} is not focusable")
    unnamed = [f"{n.getRoleName()} at {rect(n)}" for n in window.descendants()
               if pyatspi.STATE_FOCUSABLE in states(n) and not n.name]
    if unnamed:
        problems.append("focusable but unnamed: " + ", ".join(unnamed))

    def targets(node, relation):
        return [r.getTarget(i) for r in node.getRelationSet()
                if r.getRelationType() == relation for i in range(r.getNTargets())]
    for label, field in LABELLED.items():
        if targets(window[label], pyatspi.RELATION_LABEL_FOR) != [window[field]]:
            problems.append(f"{label} is not the label for {field} (LABEL_FOR)")
        if targets(window[field], pyatspi.RELATION_LABELLED_BY) != [window[label]]:
            problems.append(f"{field} is not labelled by {label} (LABELLED_BY)")

    action = window["StaticText1"].queryAction()
    actions = [action.getName(i) for i in range(action.nActions)]
    if not any(a.lower() in PRESS_ACTIONS for a in actions):
        problems.append(f"the credit line has no action that activates it, only {actions}")
    for field in FIELDS:
        got = states(window[field])
        if pyatspi.STATE_EDITABLE not in got or pyatspi.STATE_READ_ONLY in got:
            problems.append(f"{field} is not editable")

    # From the first stop, Tab moves the focus along the tab order and wraps.
    order = [name for name, _, _ in FOCUSABLE]
    for step, name in enumerate(order[1:] + order[:1], start=1):
        window.program.keys("Tab")

        def focused():
            return [n for n in order if pyatspi.STATE_FOCUSED in states(window[n])] == [name]
        try:
            poll(f"the focus on {name}", focused, timeout=10)
        except Failure:
            now = [n for n in order if pyatspi.STATE_FOCUSED in states(window[n])]
            problems.append(f"after {step} Tab(s) the focus is on {now}, want [{name!r}]")
            break
    if problems:
        raise Failure("\n  ".join(["what AT-SPI shows is wrong:", *problems]))


def scenario_reports(window, work):
    """Both tests run through AT-SPI: fields set through EditableText, buttons
    pressed through Action, the log read through Text."""
    text = "one banana, two bananas,\nand a bandana.\n"
    window.set_text("Memo3", text)
    window.set_text("Edit2", "ana")
    window.press("PostestBtn")
    wait_for_log(window, e2e.pos_report("ana", text, [6], "."))
    window.press("PosExBtn")
    # Overlapping occurrences all count; the line break before "and" is two bytes.
    wait_for_log(window, e2e.pos_report("ana", text, [6], "."),
                 e2e.pos_ex_report("ana", text, [6, 8, 18, 20, 37], "."))


def scenario_credit_line(window, work):
    """The credit line's press action hands the maker's address to xdg-open, once."""
    window.press("StaticText1")
    record = os.path.join(work, "opened")
    poll("xdg-open to be called", lambda: os.path.exists(record))
    window.program.close()
    with open(record) as f:
        calls = f.read().splitlines()
    if calls != [e2e.MAKER_ADDRESS]:
        raise Failure(f"xdg-open was given {calls}, want [{e2e.MAKER_ADDRESS!r}]")


def scenario_dogtail(window, work):
    """dogtail finds the two fields by their labels' text and runs a test
    through them, as a GUI test script would."""
    from dogtail.config import config
    config.checkForA11y = False  # it asks the desktop's settings; the bus is on
    config.logDebugToFile = False
    config.searchCutoffCount = 20
    config.searchBackoffDuration = 0.25
    config.actionDelay = 0.0
    from dogtail import predicate, tree

    def find(what, found):
        try:
            return window.app.findChild(found, retry=True)
        except tree.SearchError:
            raise Failure(f"dogtail finds no {what}")
    haystack = find("field labelled 'String to search'",
                    predicate.IsLabelledAs("String to search"))
    needle = find("field labelled 'Substring to search for'",
                  predicate.IsLabelledAs("Substring to search for"))
    if (haystack, needle) != (window["Memo3"], window["Edit2"]):
        raise Failure("the labels lead dogtail to the wrong fields")
    text = "about bananas about\n"
    haystack.text = text
    needle.text = "about"
    # By role, not by role name: newer AT-SPI calls "push button" "button".
    find("button 'PosEx test'", lambda node: (node.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                             and node.name == "PosEx test")).doActionNamed("Press")
    if find("node named 'Log'", predicate.IsNamed("Log")) != window["Memo1"]:
        raise Failure("dogtail's node named Log is not the log")
    report = e2e.pos_ex_report("about", text, [1, 15], ".")
    wait_for_log(window, report)


SCENARIOS = {
    "names": scenario_names,
    "reports": scenario_reports,
    "credit_line": scenario_credit_line,
    "dogtail": scenario_dogtail,
}


def on_the_bus(args, work):
    """The scenario, inside the driver's own session bus."""
    turn_accessibility_on()
    e2e.set_resources(args.dpi)
    path_first = e2e.stand_in_xdg_open(work) if args.scenario == "credit_line" else None
    program = None
    try:
        program = e2e.Program(args.exe, work, args.dpi, path_first=path_first)
        window = Window(program)
        SCENARIOS[args.scenario](window, work)
        if program.proc.poll() is None:
            program.close()
        print(f"atspi {args.scenario}: passed")
        return 0
    except (Failure, subprocess.TimeoutExpired, GLib.GError) as failure:
        print(f"atspi {args.scenario}: FAILED: {failure}", file=sys.stderr)
        if program:
            print(f"--- posbench output:\n{program.output()}", file=sys.stderr)
        return 1
    finally:
        if program:
            program.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True, help="the posbench executable")
    parser.add_argument("--dpi", type=int, default=e2e.DESIGN_DPI,
                        help="the desktop's Xft.dpi (the X server's -dpi should match)")
    parser.add_argument("--dbus-run-session", default="dbus-run-session")
    parser.add_argument("--work", help=argparse.SUPPRESS)  # set for the run on the bus
    parser.add_argument("scenario", choices=SCENARIOS)
    args = parser.parse_args()
    if args.work:
        return on_the_bus(args, args.work)

    work = tempfile.mkdtemp(prefix="posbench-atspi-")
    try:
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items() if k not in FOREIGN_BUS_VARIABLES}
        # The bus launcher keeps its sockets in the runtime directory, and
        # keeps the accessibility switch in memory, not in the user's settings.
        # dogtail keeps its files under /tmp/dogtail-$LOGNAME.
        env.update(XDG_RUNTIME_DIR=runtime, GSETTINGS_BACKEND="memory",
                   LOGNAME=os.path.basename(work))
        inside = [sys.executable, os.path.abspath(__file__), "--exe", args.exe,
                  "--dpi", str(args.dpi), "--work", work, args.scenario]
        done = subprocess.run([args.dbus_run_session, "--", *inside], env=env,
                              stdin=subprocess.DEVNULL, timeout=280)
        return done.returncode
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(f"/tmp/dogtail-{os.path.basename(work)}", ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
