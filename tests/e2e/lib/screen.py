#!/usr/bin/env python3
"""What the screen shows, as the X server has it.

    screen.py pixel X Y    {"rgb": [r, g, b]} of the root window at X, Y
    screen.py cursor       {"name", "width", "height", "transparent"}: the pointer's
                           shape now (XFixes; the name is the cursor theme's, empty
                           for a shape made of pixels)
"""
import ctypes
import ctypes.util
import json
import sys

import gi

gi.require_version('Gdk', '3.0')
from gi.repository import Gdk  # noqa: E402


def pixel(x, y):
    Gdk.init([])
    shot = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, 1, 1)
    data = shot.get_pixels()
    return {'rgb': list(data[:3])}


class CursorImage(ctypes.Structure):
    _fields_ = [('x', ctypes.c_short), ('y', ctypes.c_short),
                ('width', ctypes.c_ushort), ('height', ctypes.c_ushort),
                ('xhot', ctypes.c_ushort), ('yhot', ctypes.c_ushort),
                ('cursor_serial', ctypes.c_ulong),
                ('pixels', ctypes.POINTER(ctypes.c_ulong)),
                ('atom', ctypes.c_ulong),
                ('name', ctypes.c_char_p)]


def cursor():
    xlib = ctypes.CDLL(ctypes.util.find_library('X11'))
    xfixes = ctypes.CDLL(ctypes.util.find_library('Xfixes'))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        raise SystemExit('cannot open the display')
    image = xfixes.XFixesGetCursorImage(display).contents
    count = image.width * image.height
    transparent = all((image.pixels[i] >> 24) & 0xff == 0 for i in range(count))
    return {'name': (image.name or b'').decode(), 'width': image.width, 'height': image.height,
            'transparent': transparent}


def main():
    if sys.argv[1] == 'pixel':
        out = pixel(int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[1] == 'cursor':
        out = cursor()
    else:
        raise SystemExit('unknown command ' + sys.argv[1])
    print(json.dumps(out))


if __name__ == '__main__':
    main()
