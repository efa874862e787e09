# SPDX-License-Identifier: BSD-2-Clause
"""Minimal PNG reader for the tests and example builders (stdlib only):
8-bit RGBA/RGB/grey/grey+alpha/palette, non-interlaced. Returns
(width, height, rows) with rows a list of bytearrays of RGBA."""
import struct
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    at, idat, plte, trns = 8, b"", None, None
    width = height = depth = ctype = 0
    while at < len(data):
        length, tag = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if tag == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0:
                raise ValueError(path + ": only 8-bit non-interlaced PNGs")
        elif tag == b"PLTE":
            plte = body
        elif tag == b"tRNS":
            trns = body
        elif tag == b"IDAT":
            idat += body
        elif tag == b"IEND":
            break
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride if kind else 0):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        prev = line
        if ctype == 6:
            rows.append(line)
            continue
        out = bytearray(width * 4)
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            if ctype == 6:
                out[x * 4:x * 4 + 4] = px
            elif ctype == 2:
                out[x * 4:x * 4 + 4] = bytes(px) + b"\xff"
            elif ctype == 0:
                out[x * 4:x * 4 + 4] = bytes([px[0]] * 3) + b"\xff"
            elif ctype == 4:
                out[x * 4:x * 4 + 4] = bytes([px[0]] * 3) + bytes([px[1]])
            else:
                i = px[0]
                alpha = trns[i] if trns is not None and i < len(trns) else 255
                out[x * 4:x * 4 + 4] = plte[i * 3:i * 3 + 3] + bytes([alpha])
        rows.append(out)
    return width, height, rows
