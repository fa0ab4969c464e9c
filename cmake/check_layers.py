#!/usr/bin/env python3
"""check_layers.py <source root>

Fails when a source file of the tree includes a header that its layer may
not include. The layers, the paths they hold and the layers each may
include are the table in <source root>/LAYERS. Every C and C++ source of
the tree must belong to a layer, so a new folder is placed in the table
before its code can build on anything.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".h.in", ".cpp.in")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class TableError(Exception):
    pass


def read_table(path):
    """The layers as {name: (paths, allowed layers)}, in the table's order."""
    layers = {}
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            held, colon, allowed = line.partition(":")
            held = held.split()
            if not colon or len(held) < 2:
                raise TableError(f"{path}:{number}: expected `<layer> <path>... : <layer>...`")
            name, paths = held[0], held[1:]
            if name in layers:
                raise TableError(f"{path}:{number}: layer {name} is named twice")
            layers[name] = (paths, allowed.split())
    for name, (_, allowed) in layers.items():
        for other in allowed:
            if other not in layers:
                raise TableError(f"{path}: layer {name} may include {other}, which is no layer")
    return layers


def layer_of(path, layers):
    """The layer whose path is the longest prefix of `path` (a folder ends
    with "/"; any other path names one file), or None."""
    best, best_length = None, -1
    for name, (paths, _) in layers.items():
        for held in paths:
            matches = path.startswith(held) if held.endswith("/") else path == held
            if matches and len(held) > best_length:
                best, best_length = name, len(held)
    return best


def source_files(root):
    for directory, subdirectories, files in os.walk(root):
        # Hidden folders, installed packages and build directories are not
        # the tree's sources.
        subdirectories[:] = sorted(
            d for d in subdirectories
            if not d.startswith(".") and d != "node_modules"
            and not os.path.exists(os.path.join(directory, d, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def check(root):
    """The faults found, one line each."""
    layers = read_table(os.path.join(root, "LAYERS"))
    faults = []
    for path in source_files(root):
        own = layer_of(path, layers)
        if own is None:
            faults.append(f"{path}: belongs to no layer of LAYERS")
            continue
        allowed = set(layers[own][1]) | {own}
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1)
                target = layer_of(header, layers)
                if target is None:
                    faults.append(f"{path}:{number}: includes {header}, which belongs to no layer of LAYERS")
                elif target not in allowed:
                    faults.append(f"{path}:{number}: {own} may not include {header} (layer {target})")
    return faults


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        faults = check(argv[1])
    except (TableError, OSError) as error:
        print(error, file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layers of LAYERS")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
