#!/usr/bin/env python3
"""The layer check on a small tree of its own: what it lets through and what
it refuses."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

TABLE = """\
low    low/            :
high   high/ low/up.h  : low   # a file of one layer inside another's folder
side   low/side/       : low
"""

FILES = {
    "low/a.h": '#include "low/b.h"\n#include "high/c.h"\n',
    "low/b.h": "#include <vector>\n",
    "high/c.h": '#include "low/a.h"\n',
    "low/up.h": '#include "high/c.h"\n',
    "low/side/s.cpp": '#include "low/b.h"\n\n  #  include "high/c.h"\n',
    "high/d.cpp.in": '#include "nowhere/h.h"\n',
    "other/x.c": "int x;\n",
    "build/CMakeCache.txt": "",
    "build/generated.cpp": '#include "high/c.h"\n',
    "low/notes.txt": '#include "high/c.h"\n',
}


class LayerCheck(unittest.TestCase):
    def test_refuses_includes_the_table_does_not_allow_and_sources_in_no_layer(self):
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "LAYERS"), "w") as table:
                table.write(TABLE)
            for path, text in FILES.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as source:
                    source.write(text)

            self.assertEqual(check_layers.check(root), [
                "high/d.cpp.in:1: includes nowhere/h.h, which belongs to no layer of LAYERS",
                "low/a.h:2: low may not include high/c.h (layer high)",
                "low/side/s.cpp:3: side may not include high/c.h (layer high)",
                "other/x.c: belongs to no layer of LAYERS",
            ])
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(check_layers.main(["check_layers.py", root]), 1)

    def test_refuses_a_table_that_names_an_unknown_layer(self):
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "LAYERS"), "w") as table:
                table.write("low low/ : lower\n")
            with self.assertRaisesRegex(check_layers.TableError, "layer low may include lower, which is no layer"):
                check_layers.check(root)


if __name__ == "__main__":
    unittest.main()
