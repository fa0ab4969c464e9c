#!/usr/bin/python3
"""A stand-in desktop notification service (org.freedesktop.Notifications) on
the session bus, for the end-to-end tests. Needs python3-gi.

  notifications.py serve RECORD    owns the name; appends one JSON line per
                                   Notify call to RECORD (after a first line
                                   {"ready": true})
  notifications.py invoke ID KEY   makes the running stand-in emit
                                   ActionInvoked(ID, KEY), as a user's click
                                   on that action does, then
                                   NotificationClosed(ID, 2)
"""
import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
CONTROL = "org.kavro.Test.NotificationControl"

XML = """<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/><arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="org.kavro.Test.NotificationControl">
    <method name="Invoke"><arg direction="in" type="u"/><arg direction="in" type="s"/></method>
  </interface>
</node>"""


def hint(name, value):
    # The pixels of an icon are summed up, not recorded.
    if name == "image-data":
        width, height, _, _, _, channels, data = value
        return {"width": width, "height": height, "channels": channels, "bytes": len(data)}
    return value


def serve(record):
    state = {"next": 1}

    def write(entry):
        with open(record, "a") as out:
            out.write(json.dumps(entry) + "\n")

    def emit(connection, member, args):
        connection.emit_signal(None, PATH, NAME, member, args)

    def on_call(connection, sender, path, interface, method, params, invocation):
        if method == "Notify":
            app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
            nid = replaces or state["next"]
            if not replaces:
                state["next"] += 1
            write({"id": nid, "app": app, "replaces": replaces, "icon": icon, "summary": summary, "body": body,
                   "actions": actions, "hints": {k: hint(k, v) for k, v in hints.items()}})
            invocation.return_value(GLib.Variant("(u)", (nid,)))
        elif method == "CloseNotification":
            (nid,) = params.unpack()
            write({"closed": nid})
            emit(connection, "NotificationClosed", GLib.Variant("(uu)", (nid, 3)))
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body", "persistence"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "kavro-tests", "1", "1.2")))
        elif method == "Invoke":
            nid, key = params.unpack()
            emit(connection, "ActionInvoked", GLib.Variant("(us)", (nid, key)))
            emit(connection, "NotificationClosed", GLib.Variant("(uu)", (nid, 2)))
            invocation.return_value(None)

    info = Gio.DBusNodeInfo.new_for_xml(XML)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    for interface in info.interfaces:
        bus.register_object(PATH, interface, on_call, None, None)
    loop = GLib.MainLoop()

    def acquired(*_):
        write({"ready": True})

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, acquired, lambda *_: loop.quit())
    loop.run()


def invoke(nid, key):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync(NAME, PATH, CONTROL, "Invoke", GLib.Variant("(us)", (int(nid), key)), None,
                  Gio.DBusCallFlags.NONE, 5000, None)


if __name__ == "__main__":
    if sys.argv[1] == "serve":
        serve(sys.argv[2])
    elif sys.argv[1] == "invoke":
        invoke(sys.argv[2], sys.argv[3])
    else:
        sys.exit("usage: notifications.py serve RECORD | invoke ID KEY")
