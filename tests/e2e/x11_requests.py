"""The few X11 requests the end-to-end tests need that no installed tool makes.

Closing a window the way a window manager does (a WM_DELETE_WINDOW message;
`xdotool windowclose` destroys the window behind the program's back, and it
never exits), asking whether a window's program answers (_NET_WM_PING, as a
window manager does to find a hung program), and setting the resource
database that carries Xft.dpi (xrdb would be one more package). Spoken over
the display's local socket with the standard library only.
"""

import os
import socket
import struct
import time

_OP_CHANGE_WINDOW_ATTRIBUTES = 2
_OP_CHANGE_PROPERTY = 18
_OP_INTERN_ATOM = 16
_OP_SEND_EVENT = 25
_OP_GET_INPUT_FOCUS = 43
_CLIENT_MESSAGE = 33
_ATOM_STRING = 31
_CW_EVENT_MASK = 1 << 11
_STRUCTURE_NOTIFY_MASK = 1 << 17
_COOKIE_NAME = b"MIT-MAGIC-COOKIE-1"


def _pad(n):
    return (4 - n % 4) % 4


def _display_number(display):
    # ":99", ":99.0" or "unix:99"; the tests never use TCP displays.
    return display.rsplit(":", 1)[1].split(".")[0]


def _read_cookie(number):
    path = os.environ.get("XAUTHORITY") or os.path.expanduser("~/.Xauthority")
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return b""
    pos = 0

    def field():
        nonlocal pos
        (length,) = struct.unpack_from(">H", data, pos)
        value = data[pos + 2 : pos + 2 + length]
        pos += 2 + length
        return value

    while pos + 2 <= len(data):
        pos += 2  # address family: any local entry for this display will do
        field()
        entry_number, name, cookie = field(), field(), field()
        if name == _COOKIE_NAME and entry_number.decode() == number:
            return cookie
    return b""


class Display:
    """One connection to the X server named by `display` (DISPLAY's form)."""

    def __init__(self, display=None):
        number = _display_number(display or os.environ["DISPLAY"])
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.settimeout(10)
        self._sock.connect(f"/tmp/.X11-unix/X{number}")
        cookie = _read_cookie(number)
        name = _COOKIE_NAME if cookie else b""
        self._sock.sendall(
            struct.pack("<BxHHHHxx", 0x6C, 11, 0, len(name), len(cookie))
            + name + b"\0" * _pad(len(name))
            + cookie + b"\0" * _pad(len(cookie)))
        status, _, _, _, length = struct.unpack("<BBHHH", self._recv(8))
        setup = self._recv(length * 4)
        if status != 1:
            raise ConnectionError(f"X server refused the connection: {setup!r}")
        vendor_length, = struct.unpack_from("<H", setup, 16)
        formats = setup[21]
        screens_at = 32 + vendor_length + _pad(vendor_length) + 8 * formats
        (self.root,) = struct.unpack_from("<I", setup, screens_at)
        self._events = []
        self._pings = 0

    def close(self):
        self._sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _recv(self, n):
        chunks = b""
        while len(chunks) < n:
            chunk = self._sock.recv(n - len(chunks))
            if not chunk:
                raise ConnectionError("X server closed the connection")
            chunks += chunk
        return chunks

    def _reply(self):
        while True:
            head = self._recv(32)
            if head[0] == 0:
                raise RuntimeError(f"X error {head[1]} for request {head[10]}")
            if head[0] == 1:
                (extra,) = struct.unpack_from("<I", head, 4)
                return head + self._recv(extra * 4)
            self._events.append(head)

    def _event(self, timeout):
        """The next event, or None once `timeout` seconds have passed."""
        if self._events:
            return self._events.pop(0)
        self._sock.settimeout(max(timeout, 0.001))
        try:
            return self._recv(32)
        except socket.timeout:
            return None
        finally:
            self._sock.settimeout(10)

    def sync(self):
        """Returns once the server has handled every request sent so far."""
        self._sock.sendall(struct.pack("<BxH", _OP_GET_INPUT_FOCUS, 1))
        self._reply()

    def atom(self, name):
        raw = name.encode()
        self._sock.sendall(
            struct.pack("<BBHHxx", _OP_INTERN_ATOM, 0, 2 + (len(raw) + _pad(len(raw))) // 4,
                        len(raw))
            + raw + b"\0" * _pad(len(raw)))
        (atom,) = struct.unpack_from("<I", self._reply(), 8)
        return atom

    def set_resources(self, text):
        """Replaces the root window's resource database (what `xrdb -load` sets)."""
        raw = text.encode()
        self._sock.sendall(
            struct.pack("<BBHIIIBxxxI", _OP_CHANGE_PROPERTY, 0,
                        6 + (len(raw) + _pad(len(raw))) // 4, self.root,
                        self.atom("RESOURCE_MANAGER"), _ATOM_STRING, 8, len(raw))
            + raw + b"\0" * _pad(len(raw)))
        self.sync()

    def ask_to_close(self, window):
        """Sends `window` what a window manager sends when the user closes it."""
        protocols, delete = self.atom("WM_PROTOCOLS"), self.atom("WM_DELETE_WINDOW")
        event = struct.pack("<BBHII5I", _CLIENT_MESSAGE, 32, 0, window, protocols,
                            delete, 0, 0, 0, 0)
        # An empty event mask delivers the event to the window's own client.
        self._sock.sendall(struct.pack("<BBHII", _OP_SEND_EVENT, 0, 11, window, 0) + event)
        self.sync()

    def ping(self, window, timeout):
        """Sends `window` a _NET_WM_PING and returns whether its program
        answered within `timeout` seconds. A program answers only while its
        event loop runs, so the answer comes after every event the window got
        before the ping has been taken from the connection."""
        if not self._pings:
            # The answer goes to the root window, for whoever listens there.
            self._sock.sendall(struct.pack("<BxHIII", _OP_CHANGE_WINDOW_ATTRIBUTES, 4,
                                           self.root, _CW_EVENT_MASK,
                                           _STRUCTURE_NOTIFY_MASK))
            self.sync()
        self._pings += 1
        # The ping's timestamp field tells this ping's answer from earlier ones.
        stamp = self._pings
        protocols, ping = self.atom("WM_PROTOCOLS"), self.atom("_NET_WM_PING")
        event = struct.pack("<BBHII5I", _CLIENT_MESSAGE, 32, 0, window, protocols,
                            ping, stamp, window, 0, 0)
        self._sock.sendall(struct.pack("<BBHII", _OP_SEND_EVENT, 0, 11, window, 0) + event)
        deadline = time.monotonic() + timeout
        while True:
            event = self._event(deadline - time.monotonic())
            if event is None:
                return False
            if event[0] & 0x7F != _CLIENT_MESSAGE:
                continue
            target, kind, data0, data1 = struct.unpack_from("<4xIIII", event)
            if target == self.root and kind == protocols and data0 == ping and data1 == stamp:
                return True
