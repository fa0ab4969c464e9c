#!/usr/bin/env python3
"""scale_png.py IN.png OUT.png SIZE

Scales a square 8-bit RGBA PNG down to SIZE x SIZE by averaging the source
area under each target pixel (with alpha weighting, so transparent pixels
lend no colour to the edges). Used by the build to draw the installed icon
sizes from the one source icon."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from png_to_rgba import decode, write_png  # noqa: E402


def coverage(target, scale):
    """For each target index, the (source index, weight) pairs it covers."""
    spans = []
    for t in range(target):
        start, end = t * scale, (t + 1) * scale
        pairs = []
        s = int(start)
        while s < end:
            weight = min(end, s + 1) - max(start, s)
            if weight > 1e-9:
                pairs.append((s, weight))
            s += 1
        spans.append(pairs)
    return spans


def scale(width, height, rgba, size):
    if width != height:
        raise ValueError(f"the source icon is {width}x{height}, not square")
    if size > width:
        raise ValueError(f"cannot draw {size}x{size} from a {width}x{width} source without enlarging it")
    spans = coverage(size, width / size)
    # Premultiplied colour per source pixel.
    pre = [(rgba[i] * rgba[i + 3], rgba[i + 1] * rgba[i + 3], rgba[i + 2] * rgba[i + 3], rgba[i + 3])
           for i in range(0, len(rgba), 4)]
    area = (width / size) ** 2
    rows = []
    for ty in range(size):
        row = bytearray()
        for tx in range(size):
            r = g = b = a = 0.0
            for sy, wy in spans[ty]:
                base = sy * width
                for sx, wx in spans[tx]:
                    w = wx * wy
                    pr, pg, pb, pa = pre[base + sx]
                    r += pr * w; g += pg * w; b += pb * w; a += pa * w
            if a > 0:
                row += bytes((round(r / a), round(g / a), round(b / a), min(255, round(a / area))))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def main():
    source, target, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    data = Path(source).read_bytes()
    width, height, rgba = decode(data)
    if (width, height) == (size, size):
        Path(target).write_bytes(data)
    else:
        write_png(target, size, scale(width, height, rgba, size))


if __name__ == "__main__":
    main()
