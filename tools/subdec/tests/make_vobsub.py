#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Writes a VobSub pair (.idx + .sub) of many small sub-pictures, so the tests
can make long or odd DVD streams without an authoring tool.

  make_vobsub.py OUT_BASE COUNT [--unknown-command] [--broken=N] [--size=WxH]

Each sub-picture is an 8x2 block in colour 1, shown for about one second,
one every two seconds. --unknown-command adds a command code the format
does not define to every control sequence (the decoder warns and goes on);
--broken=N breaks the size word of every Nth unit; --size gives the .idx
size: line (720x576 by default).
"""
import struct
import sys


def pts_bytes(pts):
    return bytes([0x21 | ((pts >> 29) & 0x0E), (pts >> 22) & 0xFF, 0x01 | ((pts >> 14) & 0xFE),
                  (pts >> 7) & 0xFF, 0x01 | ((pts << 1) & 0xFE)])


def spu(unknown):
    pixels = bytes([0x21, 0x21])  # one 8-pixel run of colour 1 per field line
    first = 4 + len(pixels)
    seq1 = bytearray(struct.pack(">HH", 0, 0))  # next filled in below
    seq1 += bytes([0x03, 0x01, 0x23, 0x04, 0xFF, 0xF0])
    seq1 += bytes([0x05, 0x00, 0x00, 0x07, 0x00, 0x00, 0x01])  # x 0..7, y 0..1
    seq1 += bytes([0x06]) + struct.pack(">HH", 4, 5) + bytes([0x01])
    if unknown:
        seq1 += bytes([0x0C])
    seq1 += bytes([0xFF])
    second = first + len(seq1)
    struct.pack_into(">H", seq1, 2, second)
    seq2 = struct.pack(">HH", 90, second) + bytes([0x02, 0xFF])
    body = pixels + bytes(seq1) + seq2
    return struct.pack(">HH", 4 + len(body), first) + body


def pack(pts, payload):
    header = bytes.fromhex("000001ba4400040004010189c3f8")
    pes = bytes([0x81, 0x80, 0x05]) + pts_bytes(pts) + bytes([0x20]) + payload
    return header + b"\x00\x00\x01\xbd" + struct.pack(">H", len(pes)) + pes


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    base, count = sys.argv[1], int(sys.argv[2])
    unknown = "--unknown-command" in sys.argv
    broken = 0
    size = "720x576"
    for a in sys.argv[3:]:
        if a.startswith("--broken="):
            broken = int(a.split("=", 1)[1])
        if a.startswith("--size="):
            size = a.split("=", 1)[1]
    idx = ["# VobSub index file, v7 (do not modify this line!)", "size: " + size,
           "palette: 000000, f0f0f0, 808080, 202020, ff0000, 00ff00, 0000ff, ffff00, "
           "00ffff, ff00ff, 404040, c0c0c0, 800000, 008000, 000080, 808000",
           "langidx: 0", "id: en, index: 0"]
    sub = bytearray()
    for i in range(count):
        ms = 1000 + 2000 * i
        unit = bytearray(spu(unknown))
        if broken and i % broken == 0:
            unit[0] ^= 0x7F
        idx.append("timestamp: %02d:%02d:%02d:%03d, filepos: %09x" %
                   (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000, len(sub)))
        sub += pack(ms * 90, bytes(unit))
    open(base + ".idx", "w").write("\n".join(idx) + "\n")
    open(base + ".sub", "wb").write(bytes(sub))


if __name__ == "__main__":
    main()
