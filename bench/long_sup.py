#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Writes a long PGS stream by repeating the display sets of a short one.

  long_sup.py IN.sup OUT.sup COUNT [PERIOD_S]

Every display set of IN.sup (composition segment to end segment) is copied
COUNT times over, each round PERIOD_S seconds (default: IN.sup's length plus
one second) after the one before, with the segment time stamps moved along.
Used to make long HD streams for the memory measurement of `subdec decode`.
"""
import struct
import sys


def segments(data):
    at = 0
    while at + 13 <= len(data):
        if data[at:at + 2] != b"PG":
            raise SystemExit("not a PGS stream at byte %d" % at)
        pts, dts, kind, size = struct.unpack(">IIBH", data[at + 2:at + 13])
        yield pts, dts, kind, data[at + 13:at + 13 + size]
        at += 13 + size


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    data = open(sys.argv[1], "rb").read()
    count = int(sys.argv[3])
    segs = list(segments(data))
    last = max(s[0] for s in segs)
    period = int(float(sys.argv[4]) * 90000) if len(sys.argv) == 5 else last + 90000
    with open(sys.argv[2], "wb") as out:
        for k in range(count):
            shift = k * period
            for pts, dts, kind, payload in segs:
                out.write(b"PG" + struct.pack(">IIBH", (pts + shift) & 0xFFFFFFFF,
                                              (dts + shift) & 0xFFFFFFFF if dts else 0,
                                              kind, len(payload)) + payload)


if __name__ == "__main__":
    main()
