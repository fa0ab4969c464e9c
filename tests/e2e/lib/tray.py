#!/usr/bin/python3
"""Reads and clicks tray entries (StatusNotifierItem + dbusmenu) on the
session bus for the end-to-end tests; prints JSON. Needs python3-gi.

  tray.py entries [--pid PID]        the org.kde.StatusNotifierItem-* names (of PID) with their properties
  tray.py menu NAME PATH             the dbusmenu layout of NAME at PATH
  tray.py click NAME PATH ITEM_ID    sends a "clicked" event for that item
  tray.py activate NAME X Y          activates the item itself (a primary click at X, Y)
  tray.py group-properties NAME PATH COUNT ID...
                                     GetGroupProperties naming COUNT ids, the IDs over and over; prints the
                                     ids answered
  tray.py event-group NAME PATH COUNT ID:EVENT...
                                     EventGroup of COUNT events, the ID:EVENT pairs over and over; prints the
                                     ids reported unknown
"""
import json
import sys

from gi.repository import Gio, GLib

SNI_PREFIX = "org.kde.StatusNotifierItem-"
SNI_PATH = "/StatusNotifierItem"
SNI_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"


def call_raw(bus, dest, path, iface, method, args, reply_type):
    return bus.call_sync(dest, path, iface, method, args, GLib.VariantType(reply_type),
                         Gio.DBusCallFlags.NONE, 5000, None)


def call(*args):
    return call_raw(*args).unpack()


def pixmaps(value):
    # a(iiay): sizes and byte counts are what the tests look at; the pixels
    # are never unpacked (an icon is a megabyte).
    out = []
    for i in range(value.n_children()):
        pixmap = value.get_child_value(i)
        out.append({"width": pixmap.get_child_value(0).get_int32(),
                    "height": pixmap.get_child_value(1).get_int32(),
                    "bytes": pixmap.get_child_value(2).get_size()})
    return out


def plain(name, value):
    if name in ("IconPixmap", "OverlayIconPixmap", "AttentionIconPixmap"):
        return pixmaps(value)
    if name == "ToolTip":
        return {"icon_name": value.get_child_value(0).get_string(), "icon": pixmaps(value.get_child_value(1)),
                "title": value.get_child_value(2).get_string(), "description": value.get_child_value(3).get_string()}
    return value.unpack()


def properties(reply):
    props = reply.get_child_value(0)
    out = {}
    for i in range(props.n_children()):
        entry = props.get_child_value(i)
        name = entry.get_child_value(0).get_string()
        out[name] = plain(name, entry.get_child_value(1).get_variant())
    return out


def entries(bus, pid):
    (names,) = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "ListNames", None, "(as)")
    found = []
    for name in sorted(n for n in names if n.startswith(SNI_PREFIX)):
        try:
            (owner_pid,) = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")
        except GLib.Error:
            continue  # gone meanwhile
        if pid is not None and owner_pid != pid:
            continue
        entry = {"name": name, "pid": owner_pid}
        try:
            entry["props"] = properties(call_raw(bus, name, SNI_PATH, "org.freedesktop.DBus.Properties", "GetAll",
                                                 GLib.Variant("(s)", (SNI_IFACE,)), "(a{sv})"))
        except GLib.Error as e:
            entry["error"] = e.message
        found.append(entry)
    return found


def layout_node(node):
    item_id, props, children = node
    # An item's icon (PNG bytes) is told by its size.
    props = {k: ({"bytes": len(v)} if k == "icon-data" else v) for k, v in props.items()}
    return {"id": item_id, "props": props, "children": [layout_node(c) for c in children]}


def menu(bus, name, path):
    revision, root = call(bus, name, path, MENU_IFACE, "GetLayout",
                          GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    return {"revision": revision, "root": layout_node(root)}


def click(bus, name, path, item_id):
    try:
        call(bus, name, path, MENU_IFACE, "Event",
             GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)), "()")
    except GLib.Error as e:
        # An item that ends the program may leave the bus before it replies;
        # the click was delivered all the same.
        if "NoReply" not in (Gio.DBusError.get_remote_error(e) or ""):
            raise
        return {"clicked": item_id, "replied": False}
    return {"clicked": item_id, "replied": True}


def activate(bus, name, x, y):
    call(bus, name, SNI_PATH, SNI_IFACE, "Activate", GLib.Variant("(ii)", (x, y)), "()")
    return {"activated": name}


def group_properties(bus, name, path, count, ids):
    named = [ids[i % len(ids)] for i in range(count)]
    (rows,) = call(bus, name, path, MENU_IFACE, "GetGroupProperties",
                   GLib.Variant("(aias)", (named, [])), "(a(ia{sv}))")
    return {"ids": [item_id for item_id, _ in rows]}


def event_group(bus, name, path, count, events):
    pairs = [(int(item_id), event) for item_id, event in (e.split(":", 1) for e in events)]
    zero = GLib.Variant("i", 0)
    named = [(*pairs[i % len(pairs)], zero, 0) for i in range(count)]
    (errors,) = call(bus, name, path, MENU_IFACE, "EventGroup", GLib.Variant("(a(isvu))", (named,)), "(ai)")
    return {"errors": errors}


def main(argv):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    command = argv[1]
    if command == "entries":
        pid = int(argv[3]) if len(argv) > 3 and argv[2] == "--pid" else None
        result = entries(bus, pid)
    elif command == "menu":
        result = menu(bus, argv[2], argv[3])
    elif command == "click":
        result = click(bus, argv[2], argv[3], int(argv[4]))
    elif command == "activate":
        result = activate(bus, argv[2], int(argv[3]), int(argv[4]))
    elif command == "group-properties":
        result = group_properties(bus, argv[2], argv[3], int(argv[4]), [int(i) for i in argv[5:]])
    elif command == "event-group":
        result = event_group(bus, argv[2], argv[3], int(argv[4]), argv[5:])
    else:
        raise SystemExit(__doc__)
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    try:
        main(sys.argv)
    except GLib.Error as e:
        print(e.message, file=sys.stderr)
        sys.exit(1)
