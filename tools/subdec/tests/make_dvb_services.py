#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Puts two DVB subtitle services on one PID, as broadcasters do for two
languages: the subtitle PES packets of two single-service transport streams
(ffmpeg's dvbsub output, page 1 each) are merged packet by packet, the second
stream's segments moved to page 2, and a subtitling descriptor lists both
services (composition page = ancillary page = 1 and 2).

Usage: make_dvb_services.py OUT.ts LANG1:IN1.ts LANG2:IN2.ts
"""
import struct
import sys

PID_PMT, PID_SUB = 0x1000, 0x0100


def crc32_mpeg(data):
    crc = 0xFFFFFFFF
    for b in data:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if crc & 0x80000000 else (crc << 1) & 0xFFFFFFFF
    return crc


def pes_units(data):
    """{pid: [whole PES packets of stream id 0xBD]} of a TS, each cut to its
    declared length (TS stuffing after it dropped), in stream order."""
    streams = {}
    for at in range(0, len(data) - 187, 188):
        pkt = data[at:at + 188]
        if pkt[0] != 0x47:
            continue
        pid = (pkt[1] & 0x1F) << 8 | pkt[2]
        start = pkt[1] & 0x40
        body = 4
        if pkt[3] & 0x20:
            body += 1 + pkt[4]
        if not pkt[3] & 0x10:
            continue
        if start:
            streams.setdefault(pid, []).append(bytearray())
        if pid in streams:
            streams[pid][-1] += pkt[body:]
    result = {}
    for pid, units in streams.items():
        for unit in units:
            if unit[:4] != b"\x00\x00\x01\xbd":
                continue
            length = struct.unpack(">H", unit[4:6])[0]
            result.setdefault(pid, []).append(bytes(unit[:6 + length] if length else unit))
    return result


def read_pes(path):
    """[(pts, segments bytes)] of the first PES stream with stream id 0xBD."""
    for units in pes_units(open(path, "rb").read()).values():
        result = []
        for unit in units:
            header_len = unit[8]
            p = unit[9:14]
            pts = ((p[0] >> 1) & 7) << 30 | p[1] << 22 | (p[2] >> 1) << 15 | p[3] << 7 | p[4] >> 1
            payload = unit[9 + header_len:]
            assert payload[:2] == b"\x20\x00", "not a DVB subtitle PES"
            result.append((pts, payload[2:]))
        if result:
            return result
    raise ValueError(path + ": no DVB subtitle PES")


def segments(data, page=None):
    out, at = bytearray(), 0
    while at + 6 <= len(data) and data[at] == 0x0F:
        length = struct.unpack(">H", data[at + 4:at + 6])[0]
        seg = bytearray(data[at:at + 6 + length])
        if page is not None:
            seg[2:4] = struct.pack(">H", page)
        out += seg
        at += 6 + length
    return bytes(out)


def ts_packets(pid, payload, counter):
    out, first = [], True
    while payload or first:
        room = 184
        chunk = payload[:room]
        payload = payload[len(chunk):]
        header = struct.pack(">BHB", 0x47, (0x4000 if first else 0) | pid, 0x10 | (counter[0] & 15))
        if len(chunk) < room:  # stuffing in an adaptation field
            stuff = room - len(chunk) - 1
            header = struct.pack(">BHB", 0x47, (0x4000 if first else 0) | pid,
                                 0x30 | (counter[0] & 15))
            adapt = bytes([stuff]) + (b"\x00" + b"\xff" * (stuff - 1) if stuff > 0 else b"")
            chunk = adapt + chunk
        counter[0] += 1
        out.append(header + chunk)
        first = False
    return out


def section(table_id, ext, body):
    length = 5 + len(body) + 4
    sec = struct.pack(">BHHBBB", table_id, 0xB000 | length, ext, 0xC1, 0, 0) + body
    return b"\x00" + sec + struct.pack(">I", crc32_mpeg(sec))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    out_path = sys.argv[1]
    services = []
    for page, arg in enumerate(sys.argv[2:], start=1):
        lang, path = arg.split(":", 1)
        services.append((lang, page, read_pes(path)))
    pat = section(0x00, 1, struct.pack(">HH", 1, 0xE000 | PID_PMT))
    descriptor = b"".join(lang.encode()[:3] + struct.pack(">BHH", 0x10, page, page)
                          for lang, page, _ in services)
    es = struct.pack(">BHH", 0x06, 0xE000 | PID_SUB, 0xF000 | (2 + len(descriptor)))
    es += bytes([0x59, len(descriptor)]) + descriptor
    pmt = section(0x02, 1, struct.pack(">HH", 0xE000 | PID_SUB, 0xF000) + es)
    counters = {pid: [0] for pid in (0, PID_PMT, PID_SUB)}
    packets = []
    first = services[0][2]
    for i, (pts, _) in enumerate(first):
        packets += ts_packets(0, pat, counters[0])
        packets += ts_packets(PID_PMT, pmt, counters[PID_PMT])
        data = b"".join(segments(pes[i][1], page) for _, page, pes in services if i < len(pes))
        data = b"\x20\x00" + data + b"\xff"
        p = pts
        pts_bytes = bytes([0x21 | (p >> 29) & 0x0E, (p >> 22) & 0xFF, 0x01 | (p >> 14) & 0xFE,
                           (p >> 7) & 0xFF, 0x01 | (p << 1) & 0xFE])
        pes = b"\x00\x00\x01\xbd" + struct.pack(">H", 3 + 5 + len(data)) + b"\x81\x80\x05" + \
            pts_bytes + data
        packets += ts_packets(PID_SUB, pes, counters[PID_SUB])
    with open(out_path, "wb") as f:
        f.write(b"".join(packets))


if __name__ == "__main__":
    main()
