#!/usr/bin/env python3
"""Draws the brand images of the asset table (the project's own mark: a
rounded tile with a vertical gradient and a "T" of two bars), at 40 and 128
pixels, four samples a side per pixel, as 8-bit RGBA PNG files.

Usage: draw_brand.py OUT_DIR
"""

import os
import struct
import sys
import zlib

TOP = (0x5b, 0x6c, 0xf9)
BOTTOM = (0x8e, 0x4b, 0xe8)


def inside(x, y):
    """Coverage of the point (x, y) of the unit tile: 0 outside, 1 tile, 2 mark."""
    radius = 0.22
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    if (x - cx) ** 2 + (y - cy) ** 2 > radius * radius:
        return 0
    bar = 0.25 <= x <= 0.75 and 0.24 <= y <= 0.36
    stem = 0.44 <= x <= 0.56 and 0.24 <= y <= 0.78
    return 2 if bar or stem else 1


def draw(size):
    samples = 4
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            tile = mark = 0
            for sy in range(samples):
                for sx in range(samples):
                    kind = inside((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    tile += kind >= 1
                    mark += kind == 2
            t = py / max(size - 1, 1)
            base = [round(TOP[i] + (BOTTOM[i] - TOP[i]) * t) for i in range(3)]
            share = mark / tile if tile else 0
            colour = [round(base[i] + (255 - base[i]) * share) for i in range(3)]
            row += bytes(colour + [round(255 * tile / samples ** 2)])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main(argv):
    out_dir = argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for size in (40, 128):
        with open(os.path.join(out_dir, f"tavrolith-{size}.png"), "wb") as f:
            f.write(draw(size))


if __name__ == "__main__":
    main(sys.argv)
