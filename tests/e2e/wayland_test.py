#!/usr/bin/env python3
"""Runs the real posbench as a Wayland client of a real compositor.

`wayland_test.py --exe PATH SCENARIO` starts Debian's weston, headless with its
pixman renderer, on a runtime directory of its own, and the program with
QT_QPA_PLATFORM=wayland and no X server at all. Like atspi_test.py it runs on
a D-Bus session of its own and works the window through AT-SPI only: there is
no Wayland tool that types or clicks into another client. Pixels come from
weston's own screenshot client. Every wait polls with a deadline.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import Failure, poll  # noqa: E402

import atspi_test  # noqa: E402
from gi.repository import GLib  # noqa: E402

SOCKET = "posbench-wayland"
SCREEN = (1920, 1080)
# A Wayland output gives Qt 96 logical pixels per inch, whatever its scale;
# the output's scale multiplies them into its pixels.
LOGICAL_SCALE = 96 / e2e.DESIGN_DPI
CREDIT_BLUE = (0, 0, 255)


def weston_command(runtime, output_scale):
    """weston's headless compositor with its pixman renderer, as weston 10
    (Debian 12) names them and weston 14 (Debian 13) still takes them; --debug
    lets its screenshot client in."""
    return ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug", "--no-config",
            "--idle-time=0", f"--socket={SOCKET}", f"--width={SCREEN[0]}",
            f"--height={SCREEN[1]}", f"--scale={output_scale}",
            f"--log={os.path.join(runtime, 'weston.log')}"]


class Compositor:
    """One weston, serving the socket SOCKET in `runtime`."""

    def __init__(self, runtime, env, output_scale=1):
        self.runtime = runtime
        self.output_scale = output_scale
        self.env = {**env, "XDG_RUNTIME_DIR": runtime}
        self.proc = subprocess.Popen(weston_command(runtime, output_scale), env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        socket = os.path.join(runtime, SOCKET)
        poll("weston's socket", lambda: self._alive() and os.path.exists(socket))

    def _alive(self):
        if self.proc.poll() is not None:
            raise Failure(f"weston exited ({self.proc.returncode}):\n{self.log()}")
        return True

    def log(self):
        try:
            with open(os.path.join(self.runtime, "weston.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return "(no log)"

    def screenshot(self, keep):
        """The whole output, as weston-screenshooter saves it into `keep`'s folder."""
        folder = os.path.join(self.runtime, "shots")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        done = subprocess.run(["weston-screenshooter"], cwd=folder, env={
            **self.env, "WAYLAND_DISPLAY": SOCKET}, capture_output=True, timeout=60)
        shots = os.listdir(folder)
        if done.returncode != 0 or len(shots) != 1:
            raise Failure(f"weston-screenshooter failed ({done.returncode}): "
                          f"{done.stderr.decode(errors='replace')}")
        shutil.copy(os.path.join(folder, shots[0]), keep)
        return e2e.read_picture(keep)

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


class Program:
    """posbench as a Wayland client: what atspi_test.Window needs of it."""

    def __init__(self, exe, work, locale="C.UTF-8"):
        env = {k: v for k, v in os.environ.items()
               if k not in e2e.FOREIGN_VARIABLES and k != "DISPLAY"}
        env.update(QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=SOCKET,
                   XDG_RUNTIME_DIR=os.path.join(work, "runtime"), LC_ALL=locale, LANG=locale)
        self._log_path = os.path.join(work, "posbench.log")
        self._log = open(self._log_path, "wb")
        self.proc = subprocess.Popen([exe], env=env, stdin=subprocess.DEVNULL,
                                     stdout=self._log, stderr=subprocess.STDOUT)

    def output(self):
        self._log.flush()
        with open(self._log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


# --- scenarios ------------------------------------------------------------

def scenario_reports(compositor, args, work, started):
    """Both tests through AT-SPI, then the window's pixels: the note and the
    credit line where the design puts them, at Wayland's scale."""
    program = Program(args.exe, work)
    started.append(program)
    window = atspi_test.Window(program)
    atspi_test.scenario_reports(window, work)
    check_layout(compositor, os.path.join(args.keep or work, "wayland.png"))


def check_layout(compositor, shot):
    scale = LOGICAL_SCALE * compositor.output_scale
    # A frame of one logical pixel, say, is that many of the output's.
    slack = 2 * compositor.output_scale
    left, top, width, height = e2e.CONTROLS["Memo2"]
    box = [None]

    def painted():
        w, h, pixels = compositor.screenshot(shot)
        box[0] = e2e.bounding_box(w, h, pixels, e2e.PALE_YELLOW)
        return (w, h, pixels) if box[0] else None
    w, h, pixels = poll("the pale yellow note in weston's screenshot", painted, timeout=60)
    note_left, note_top, note_right, note_bottom = box[0]
    # The program rounds its geometry in logical pixels.
    want = tuple(round(d * LOGICAL_SCALE) * compositor.output_scale for d in (width, height))
    got = (note_right - note_left + 1, note_bottom - note_top + 1)
    if any(abs(g - n) > slack for g, n in zip(got, want)):
        raise Failure(f"the note is {got} pixels in {shot}, want about {want} "
                      f"(its design size times {scale:g})")
    # The client area's corner, from the note's.
    ox, oy = note_left - left * scale, note_top - top * scale
    # The credit line's blue text: centred across the window, inside its band.
    blue = e2e.bounding_box(w, h, pixels, CREDIT_BLUE)
    if blue is None:
        raise Failure(f"no blue credit line in {shot}")
    cl, ct, cw, ch = e2e.CONTROLS["StaticText1"]
    band = (oy + ct * scale - slack, oy + (ct + ch) * scale + slack)
    centre = ox + (cl + cw / 2) * scale
    if not (band[0] <= blue[1] and blue[3] <= band[1]):
        raise Failure(f"the credit line's text spans rows {blue[1]}-{blue[3]} in {shot}, "
                      f"want within {band[0]:.0f}-{band[1]:.0f}")
    if abs((blue[0] + blue[2]) / 2 - centre) > 3 * slack:
        raise Failure(f"the credit line's text is centred at x={(blue[0] + blue[2]) / 2:.0f} "
                      f"in {shot}, want about {centre:.0f}")


def scenario_double_scale(compositor, args, work, started):
    """On an output of scale 2 the window keeps its layout, in twice as many of
    the output's pixels as at scale 1."""
    program = Program(args.exe, work)
    started.append(program)
    atspi_test.Window(program)
    check_layout(compositor, os.path.join(args.keep or work, "wayland.png"))


def scenario_missing_plugin(compositor, args, work, started):
    """Without Qt's Wayland plugin the program names a package that brings it."""
    copy, left_out = e2e.without_platform_plugin(args.exe, work, "wayland", args.platform_plugins)
    env = {k: v for k, v in os.environ.items()
           if k not in e2e.FOREIGN_VARIABLES and k not in ("DISPLAY", "QT_QPA_PLATFORM")}
    env.update(WAYLAND_DISPLAY=SOCKET, XDG_RUNTIME_DIR=compositor.runtime)
    done = subprocess.run([copy], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=60)
    said = done.stderr.decode(errors="replace")
    if done.returncode != 1 or "Wayland platform plugin is missing" not in said:
        raise Failure(f"without the Wayland plugin: exit {done.returncode}, said {said!r}")
    e2e.check_named_package(said, "Wayland", left_out)


SCENARIOS = {
    "reports": scenario_reports,
    "double_scale": scenario_double_scale,
    "missing_plugin": scenario_missing_plugin,
}
OUTPUT_SCALE = {"double_scale": 2}


def on_the_bus(args, work):
    atspi_test.turn_accessibility_on()
    compositor = None
    started = []
    try:
        compositor = Compositor(os.path.join(work, "runtime"), dict(os.environ),
                                OUTPUT_SCALE.get(args.scenario, 1))
        SCENARIOS[args.scenario](compositor, args, work, started)
        print(f"wayland {args.scenario}: passed")
        return 0
    except (Failure, subprocess.TimeoutExpired, GLib.GError) as failure:
        print(f"wayland {args.scenario}: FAILED: {failure}", file=sys.stderr)
        for program in started:
            print(f"--- posbench output:\n{program.output()}", file=sys.stderr)
        if compositor:
            print(f"--- weston's log:\n{compositor.log()}", file=sys.stderr)
        return 1
    finally:
        for program in started:
            program.kill()
        if compositor:
            compositor.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True, help="the posbench executable")
    parser.add_argument("--dbus-run-session", default="dbus-run-session")
    parser.add_argument("--keep", help="a directory that keeps the screenshot")
    parser.add_argument("--platform-plugins", help="the system's folder of Qt platform plugins")
    parser.add_argument("--work", help=argparse.SUPPRESS)  # set for the run on the bus
    parser.add_argument("scenario", choices=SCENARIOS)
    args = parser.parse_args()
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    if args.work:
        return on_the_bus(args, args.work)

    work = tempfile.mkdtemp(prefix="posbench-wayland-")
    try:
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        # No X server: neither the program nor the bus may find one.
        env = {k: v for k, v in os.environ.items()
               if k not in atspi_test.FOREIGN_BUS_VARIABLES
               and k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
        env.update(XDG_RUNTIME_DIR=runtime, GSETTINGS_BACKEND="memory")
        inside = [sys.executable, os.path.abspath(__file__), "--exe", args.exe,
                  "--work", work, args.scenario]
        if args.keep:
            inside[2:2] = ["--keep", args.keep]
        if args.platform_plugins:
            inside[2:2] = ["--platform-plugins", args.platform_plugins]
        done = subprocess.run([args.dbus_run_session, "--", *inside], env=env,
                              stdin=subprocess.DEVNULL, timeout=280)
        return done.returncode
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
