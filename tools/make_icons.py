#!/usr/bin/env python3
"""Draws the Kavro icon set (a white chevron over a red rounded square) as
PNG files in icons/. Run by hand when the artwork changes; the PNGs are
committed and the build turns them into raw RGBA."""
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "cmake"))
from png_to_rgba import write_png  # noqa: E402

RED = (200, 16, 46)
WHITE = (255, 255, 255)


def inside_rounded_square(x, y, radius):
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


# A "K" built from a bar and a chevron, in unit coordinates.
BAR = [(0.26, 0.2), (0.38, 0.2), (0.38, 0.8), (0.26, 0.8)]
CHEVRON = [(0.66, 0.2), (0.8, 0.2), (0.55, 0.5), (0.8, 0.8), (0.66, 0.8), (0.41, 0.5)]


def pixel(x, y):
    if not inside_rounded_square(x, y, 0.18):
        return None
    if inside_polygon(x, y, BAR) or inside_polygon(x, y, CHEVRON):
        return WHITE
    return RED


def render(size, samples=3):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    colour = pixel((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if colour:
                        acc[0] += colour[0]; acc[1] += colour[1]; acc[2] += colour[2]; acc[3] += 255
            n = samples * samples
            alpha = acc[3] / n
            if alpha:
                row += bytes(round(c * 255 / acc[3]) for c in acc[:3]) + bytes([round(alpha)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "icons")
    out.mkdir(parents=True, exist_ok=True)
    for name, size in [("icon.png", 512), ("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)]:
        write_png(out / name, size, render(size, 2 if size > 200 else 4))


if __name__ == "__main__":
    main()
