#!/usr/bin/env python3
"""A stand-in for the desktop portal's settings, as a desktop switched to its
dark style offers them: org.freedesktop.appearance color-scheme is 1 (prefer
dark). It serves the session bus it is started on and prints "ready" once it
owns the portal's name; it runs until it is killed.
"""

import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
SETTINGS = {"org.freedesktop.appearance": {"color-scheme": GLib.Variant("u", 1)}}


def call(connection, sender, path, interface, method, args, invocation):
    if method == "ReadAll":
        wanted = args.unpack()[0]
        found = {ns: keys for ns, keys in SETTINGS.items()
                 if not wanted or any(w in ("", ns) for w in wanted)}
        invocation.return_value(GLib.Variant("(a{sa{sv}})", (found,)))
        return
    namespace, key = args.unpack()
    value = SETTINGS.get(namespace, {}).get(key)
    if value is None:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                     f"no setting {namespace} {key}")
    elif method == "ReadOne":
        invocation.return_value(GLib.Variant("(v)", (value,)))
    else:  # Read, the older call, wraps the value in one variant more
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", value),)))


def get_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 2)


def main():
    loop = GLib.MainLoop()
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]

    def bus_acquired(connection, name):
        connection.register_object(PATH, info, call, get_property, None)

    def name_acquired(connection, name):
        print("ready", flush=True)

    def name_lost(connection, name):
        print(f"could not own {name}", file=sys.stderr)
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE,
                     bus_acquired, name_acquired, name_lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
