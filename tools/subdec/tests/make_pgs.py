#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Writes a small PGS (.sup) stream from RGBA PNGs, since no packaged tool
encodes PGS. Each picture becomes an epoch-start display set (composition,
window, palette, object, end) cropped to its visible pixels, followed by a
clearing display set; a picture can be marked forced.

Usage: make_pgs.py OUT.sup START:END[:forced]:PICTURE.png ...   (times in seconds)
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngread import read_png  # noqa: E402

MAX_SEGMENT = 0xFFFF


def ycbcr(r, g, b):
    """BT.601, limited range, the form PGS palettes carry."""
    y = 16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256
    cb = 128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256
    cr = 128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256
    clamp = lambda v, lo, hi: max(lo, min(hi, int(round(v))))
    return clamp(y, 16, 235), clamp(cr, 16, 240), clamp(cb, 16, 240)


def rle_line(indices):
    out = bytearray()
    x = 0
    while x < len(indices):
        c = indices[x]
        n = 1
        while x + n < len(indices) and indices[x + n] == c and n < 16383:
            n += 1
        if c != 0 and n <= 2:
            out += bytes([c]) * n
        elif c == 0:
            out += bytes([0, n]) if n < 64 else bytes([0, 0x40 | n >> 8, n & 255])
        else:
            out += bytes([0, 0x80 | n, c]) if n < 64 else bytes([0, 0xC0 | n >> 8, n & 255, c])
        x += n
    return out + b"\x00\x00"


def segment(pts, kind, payload):
    return b"PG" + struct.pack(">IIBH", pts, pts, kind, len(payload)) + payload


def display_sets(width, height, number, start, end, forced, rows):
    # Crop to the visible pixels; index 0 is the transparent entry.
    shown = [y for y, row in enumerate(rows) if max(row[3::4])]
    y0, y1 = shown[0], shown[-1]
    cols = [x for x in range(width) if any(rows[y][x * 4 + 3] for y in shown)]
    x0, x1 = cols[0], cols[-1]
    colours = {(0, 0, 0, 0): 0}
    lines = []
    for y in range(y0, y1 + 1):
        line = []
        for x in range(x0, x1 + 1):
            px = tuple(rows[y][x * 4:x * 4 + 4])
            if px[3] == 0:
                px = (0, 0, 0, 0)
            if px not in colours:
                colours[px] = len(colours)
            line.append(colours[px])
        lines.append(line)
    if len(colours) > 256:
        raise ValueError("more than 256 colours")
    w, h = x1 - x0 + 1, y1 - y0 + 1
    rle = b"".join(rle_line(line) for line in lines)

    t0, t1 = int(start * 90000), int(end * 90000)
    out = bytearray()
    flags = 0x40 if forced else 0x00
    pcs = struct.pack(">HHBHBBBB", width, height, 0x10, number * 2, 0x80, 0, 0, 1)
    pcs += struct.pack(">HBBHH", 0, 0, flags, x0, y0)
    out += segment(t0, 0x16, pcs)
    out += segment(t0, 0x17, struct.pack(">BBHHHH", 1, 0, x0, y0, w, h))
    pds = bytearray(b"\x00\x00")
    for (r, g, b, a), i in sorted(colours.items(), key=lambda kv: kv[1]):
        yy, cr, cb = ycbcr(r, g, b)
        pds += bytes([i, yy, cr, cb, a])
    out += segment(t0, 0x14, bytes(pds))
    # Object data: the first fragment carries the length and size fields.
    data = struct.pack(">I", len(rle) + 4)[1:] + struct.pack(">HH", w, h) + rle
    first_room = MAX_SEGMENT - 4
    pieces = [data[:first_room]]
    rest = data[first_room:]
    while rest:
        pieces.append(rest[:MAX_SEGMENT - 4])
        rest = rest[MAX_SEGMENT - 4:]
    for k, piece in enumerate(pieces):
        seq = (0x80 if k == 0 else 0) | (0x40 if k == len(pieces) - 1 else 0)
        out += segment(t0, 0x15, struct.pack(">HBB", 0, 0, seq) + piece)
    out += segment(t0, 0x80, b"")
    # The clearing display set: no objects.
    out += segment(t1, 0x16, struct.pack(">HHBHBBBB", width, height, 0x10, number * 2 + 1, 0, 0, 0, 0))
    out += segment(t1, 0x17, struct.pack(">BBHHHH", 1, 0, x0, y0, w, h))
    out += segment(t1, 0x80, b"")
    return bytes(out)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    stream = bytearray()
    for number, spec in enumerate(sys.argv[2:]):
        parts = spec.split(":")
        start, end, forced = float(parts[0]), float(parts[1]), parts[2] == "forced"
        path = ":".join(parts[3:] if forced else parts[2:])
        width, height, rows = read_png(path)
        stream += display_sets(width, height, number, start, end, forced, rows)
    with open(sys.argv[1], "wb") as f:
        f.write(stream)


if __name__ == "__main__":
    main()
