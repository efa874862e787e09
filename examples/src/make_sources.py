#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Writes the source pictures of the examples: RGBA PNGs, full display size,
transparent except for blocky text in white with a black outline and a grey bar.

Only three opaque colours plus transparency, so that every encoder (DVD's four
colour codes included) can carry them without loss apart from its colour
conversion. Usage: make_sources.py OUTDIR [WIDTH HEIGHT]
"""
import os
import struct
import sys
import zlib

# 5x7 glyphs, one string of 7 rows per letter, '#' set.
FONT = {
    'A': ".###.#...##...#######...##...##...#",
    'B': "####.#...##...#####.#...##...#####.",
    'C': ".#####....#....#....#....#.....####",
    'D': "####.#...##...##...##...##...#####.",
    'E': "######....#....####.#....#....#####",
    'F': "######....#....####.#....#....#....",
    'G': ".#####....#....#..###...##...#.####",
    'H': "#...##...##...#######...##...##...#",
    'L': "#....#....#....#....#....#....#####",
    'M': "#...###.###.#.##...##...##...##...#",
    'I': ".###...#....#....#....#....#...###.",
    'N': "#...###..##.#.##..###...##...##...#",
    'O': ".###.#...##...##...##...##...#.###.",
    'P': "####.#...##...#####.#....#....#....",
    'R': "####.#...##...#####.#.#..#..#.#...#",
    'S': ".#####....#.....###.....#....#####.",
    'T': "#####..#....#....#....#....#....#..",
    'U': "#...##...##...##...##...##...#.###.",
    'V': "#...##...##...##...##...#.#.#...#..",
    'W': "#...##...##...##.#.##.#.##.#.#.#.#.",
    'X': "#...##...#.#.#...#...#.#.#...##...#",
    'Y': "#...##...#.#.#...#....#....#....#..",
    'Z': "#####....#...#...#...#...#....#####",
    '1': "..#...##....#....#....#....#...###.",
    '2': ".###.#...#....#..##..#...#....#####",
    '3': "####.....#....#.###.....#....#####.",
    ' ': "." * 35,
}
assert all(len(g) == 35 for g in FONT.values())

WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)
GREY = (128, 128, 128, 255)
CLEAR = (0, 0, 0, 0)


def write_png(path, width, height, pixels):
    rows = b"".join(b"\x00" + bytes(c for px in pixels[y * width:(y + 1) * width] for c in px)
                    for y in range(height))

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xffffffff))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def draw_text(pix, width, height, text, x0, y0, scale):
    """White glyph cells, then a black outline one scaled cell wide around them."""
    fill = set()
    for i, ch in enumerate(text):
        g = FONT[ch]
        for r in range(7):
            for c in range(5):
                if g[r * 5 + c] == '#':
                    for dy in range(scale):
                        for dx in range(scale):
                            fill.add((x0 + (i * 6 + c) * scale + dx, y0 + r * scale + dy))
    edge = 2
    for (x, y) in fill:
        for dy in range(-edge, edge + 1):
            for dx in range(-edge, edge + 1):
                px, py = x + dx, y + dy
                if 0 <= px < width and 0 <= py < height and (px, py) not in fill:
                    pix[py * width + px] = BLACK
    for (x, y) in fill:
        pix[y * width + x] = WHITE


def picture(width, height, lines, bar):
    pix = [CLEAR] * (width * height)
    scale = max(2, height // 144)
    line_h = 9 * scale
    y = height - len(lines) * line_h - height // 10
    for text in lines:
        text_w = len(text) * 6 * scale
        draw_text(pix, width, height, text, (width - text_w) // 2, y, scale)
        y += line_h
    if bar:
        bx, bw = width // 4, width // 2
        for yy in range(y, y + scale * 2):
            for xx in range(bx, bx + bw):
                pix[yy * width + xx] = GREY
    return pix


SUBTITLES = [
    ("sub1.png", ["SUBDEC ONE"], False),
    ("sub2.png", ["TWO LINES", "OF TEXT"], True),
    ("sub3.png", ["FORCED THREE"], True),
]


def main():
    out = sys.argv[1]
    width = int(sys.argv[2]) if len(sys.argv) > 2 else 720
    height = int(sys.argv[3]) if len(sys.argv) > 3 else 576
    os.makedirs(out, exist_ok=True)
    for name, lines, bar in SUBTITLES:
        write_png(os.path.join(out, name), width, height, picture(width, height, lines, bar))


if __name__ == "__main__":
    main()
