#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""End-to-end checks of the subdec program on real streams (stdlib only).

  e2e_test.py examples TOOL EXAMPLES_DIR   every example: event count and times
                                           against ffprobe, pictures against the
                                           source PNGs, forced flags, ASS texts
  e2e_test.py errors TOOL EXAMPLES_DIR     failure paths: exit codes, messages,
                                           no complete-looking output left behind
  e2e_test.py samples TOOL SAMPLES_DIR     every public sample decodes without a crash

Exit code 77 means skipped (ffprobe or the samples are absent).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import SKIP, check, fail, load_events, outcome, run, tiny_wav  # noqa: E402
from pngread import read_png  # noqa: E402

# When the make script shows each source picture (seconds); the third is forced.
SCHEDULE = [(1.0, 3.0), (4.0, 6.0), (7.0, 9.0)]

# What each example is made from and how closely its pictures must match.
#   exact:      every colour within tol of the source (alpha included)
#   consistent: one decoded colour per source colour and the other way round
#               (the stream has no palette; the decoder's defaults colour it)
#   palette:    each decoded colour is the one of the stream's .idx palette
#               nearest to the source colour (ffmpeg's dvdsub quantisation)
# DVD pictures are bottom - top lines high: the decoder takes the display
# area's bottom line as exclusive, so a stream that writes it inclusive
# (ffmpeg's encoder) shows one line less; that line is allowed to be missing.
EXAMPLES = {
    "vobsub/spumux.idx": dict(src="sd", colours="exact", tol=0, forced=True, ends="stop"),
    "vobsub/spumux-nopalette.idx": dict(src="sd", colours="consistent", forced=True, ends="stop"),
    "vobsub/dvdsub-ffmpeg.idx": dict(src="sd", colours="palette", forced=True, ends="stop"),
    "mkv/vobsub-spumux.mks": dict(src="sd", colours="exact", tol=0, forced=True, ends="stop"),
    "mkv/dvdsub-ffmpeg.mks": dict(src="sd", colours="palette", forced=True, ends="stop"),
    # dvbsub: RGB -> YCbCr in the encoder and back in the decoder.
    "ts/dvbsub-ffmpeg.ts": dict(src="sd", colours="exact", tol=6, ends="timeout"),
    "mkv/dvbsub-ffmpeg.mks": dict(src="sd", colours="exact", tol=6, ends="timeout"),
    # One PID, two services: each stream must show only its own page's pictures.
    "ts/dvbsub-two-services.ts": dict(src="sd", colours="exact", tol=6, ends="timeout",
                                      language="eng"),
    "ts/dvbsub-two-services.ts#1": dict(src="sd", colours="exact", tol=6, ends="timeout",
                                        order=[3, 1, 2], language="deu"),
    # make_pgs.py: BT.601 limited range both ways.
    "pgs/subdec-hd.sup": dict(src="hd", colours="exact", tol=3, forced=True, ends="next"),
    "pgs/subdec-hd.m2ts": dict(src="hd", colours="exact", tol=3, forced=True, ends="next"),
    "mkv/pgs.mks": dict(src="hd", colours="exact", tol=3, forced=True, ends="next"),
    "mkv/ass.mks": dict(texts=["First line, in italics", "Two lines\nof text", "Bold and plain"]),
}


def decode(tool, path, out, extra=()):
    extra = list(extra)
    quiet = [] if "-v" in extra or "--verbose" in extra else ["--quiet"]
    return run([tool, "decode", path, "-o", out] + quiet + extra)


# ------------------------------------------------------------------ ffprobe
def ffprobe_packets(path, stream_index):
    """[(pts_ms, duration_ms or None, first data byte or None)] of one stream."""
    r = run(["ffprobe", "-v", "error", "-select_streams", str(stream_index), "-show_packets",
             "-show_data", "-of", "json", path])
    if r.returncode != 0:
        return None
    packets = []
    for p in json.loads(r.stdout).get("packets", []):
        pts = p.get("pts_time", p.get("dts_time"))
        dur = p.get("duration_time")
        first = None
        data = p.get("data", "")
        if data:
            hexpart = data.strip().splitlines()[0][10:50].replace(" ", "")
            first = int(hexpart[:2], 16) if hexpart else None
        packets.append((round(float(pts) * 1000) if pts not in (None, "N/A") else None,
                        round(float(dur) * 1000) if dur not in (None, "N/A") else None, first))
    return packets


# ------------------------------------------------------------------ pictures
_sources = {}


def source(path):
    if path not in _sources:
        w, h, rows = read_png(path)
        shown = [y for y, row in enumerate(rows) if max(row[3::4])]
        cols = [x for x in range(w) if any(rows[y][x * 4 + 3] for y in shown)]
        _sources[path] = (w, h, rows, (cols[0], shown[0], cols[-1], shown[-1]))
    return _sources[path]


def idx_palette(path):
    for line in open(path, errors="replace"):
        if line.lower().startswith("palette:"):
            return [tuple(int(c.strip()[i:i + 2], 16) for i in (0, 2, 4))
                    for c in line[8:].split(",")]
    return None


def nearest(colour, palette):
    return min(palette, key=lambda p: sum((a - b) ** 2 for a, b in zip(colour, p)))


def compare_picture(where, pic, png_path, src_path, expect, palette):
    sw, sh, srows, (bx0, by0, bx1, by1) = source(src_path)
    canvas = (pic["canvas"]["width"], pic["canvas"]["height"])
    check(canvas == (sw, sh), where, "canvas %dx%d, source %dx%d" % (canvas + (sw, sh)))
    dw, dh, drows = read_png(png_path)[:3]
    check((dw, dh) == (pic["width"], pic["height"]), where, "PNG size differs from events.json")
    ex, ey = pic["x"], pic["y"]
    # Look at the union of the source's visible box and the decoded rectangle:
    # everywhere else both are transparent.
    x0, y0 = min(bx0, ex), min(by0, ey)
    x1, y1 = max(bx1, ex + dw - 1), max(by1, ey + dh - 1)
    shape_errors, colour_errors, pairs = 0, 0, {}
    worst = 0
    for y in range(max(0, y0), min(sh, y1 + 1)):
        srow = srows[y]
        drow = drows[y - ey] if 0 <= y - ey < dh else None
        for x in range(max(0, x0), min(sw, x1 + 1)):
            s = tuple(srow[x * 4:x * 4 + 4])
            d = tuple(drow[(x - ex) * 4:(x - ex) * 4 + 4]) if drow and 0 <= x - ex < dw else (0, 0, 0, 0)
            if (s[3] > 0) != (d[3] > 0):
                if not (expect.get("last_line") and y == ey + dh and d[3] == 0):
                    shape_errors += 1
                continue
            if s[3] == 0:
                continue
            mode = expect["colours"]
            if mode == "exact":
                diff = max(abs(a - b) for a, b in zip(s, d))
                worst = max(worst, diff)
                if diff > expect["tol"]:
                    colour_errors += 1
            elif mode == "palette":
                if d[:3] != nearest(s[:3], palette):
                    colour_errors += 1
            pairs.setdefault(s, set()).add(d)
    check(shape_errors == 0, where, "%d pixels differ in visibility from %s" %
          (shape_errors, os.path.basename(src_path)))
    check(colour_errors == 0, where, "%d pixels off in colour (worst difference %d)" %
          (colour_errors, worst))
    if expect["colours"] == "consistent":
        decoded = [next(iter(v)) for v in pairs.values()]
        check(all(len(v) == 1 for v in pairs.values()) and len(set(decoded)) == len(decoded),
              where, "source colours do not map one to one: %r" % pairs)


# ------------------------------------------------------------------ examples
def check_times(where, family, events, packets, expect):
    if family == "pgs":
        # A display set starts with its presentation segment (type 0x16).
        starts = [p[0] for p in packets if p[2] == 0x16]
        check(len(events) == len(starts), where,
              "%d events, ffprobe lists %d display sets" % (len(events), len(starts)))
        for ev, t in zip(events, starts):
            check(abs(ev["start_ms"] - t) <= 1, where, "event %d at %s, display set at %d" %
                  (ev["number"], ev["start_ms"], t))
        for a, b in zip(events, events[1:]):
            check(a["end_ms"] == b["start_ms"], where,
                  "event %d ends at %s, not at the next display set" % (a["number"], a["end_ms"]))
        return
    check(len(events) == len(packets), where,
          "%d events, ffprobe lists %d packets" % (len(events), len(packets)))
    for ev, (pts, dur, _) in zip(events, packets):
        check(pts is not None and abs(ev["start_ms"] - pts) <= 1, where,
              "event %d starts at %s, packet at %s" % (ev["number"], ev["start_ms"], pts))
        if family == "ass" and dur is not None:
            check(abs(ev["end_ms"] - (pts + dur)) <= 10, where,
                  "event %d ends at %s, packet at %s" % (ev["number"], ev["end_ms"], pts + dur))
        if family == "dvb" and not ev["clear"]:
            # Shown until the page time-out (ffmpeg's encoder writes 30 s).
            check(ev["end_ms"] is not None and ev["end_ms"] - ev["start_ms"] >= 1000, where,
                  "event %d has no page time-out end" % ev["number"])


def check_example(tool, examples, rel, expect, have_ffprobe):
    where = rel
    rel, _, stream = rel.partition("#")
    path = os.path.join(examples, rel)
    out = tempfile.mkdtemp(prefix="subdec-e2e-")
    try:
        r = decode(tool, path, out, ["--stream", stream] if stream else [])
        if not check(r.returncode == 0, where, "exit %d: %s" % (r.returncode, r.stderr.strip())):
            return
        doc = load_events(out)
        check(os.path.exists(os.path.join(out, "index.html")), where, "no index.html")
        events = doc["events"]
        family = doc["track"]["family"]
        if expect is not None and family == "idxsub":
            expect = dict(expect, last_line=True)
        check(not any(e["damaged"] for e in events), where, "damaged events in a clean stream")
        if have_ffprobe:
            packets = ffprobe_packets(path, doc["track"]["container_stream"])
            if check(packets is not None, where, "ffprobe failed"):
                check_times(where, family, events, packets, expect)
        if expect is None:
            return  # another family's example: timing and sanity only
        if "texts" in expect:
            texts = [e["text"] for e in events]
            check(texts == expect["texts"], where, "texts %r" % texts)
            check(all(e["dialogue"]["style"] == "Default" for e in events), where,
                  "style not Default")
            srt = open(os.path.join(out, "subtitles.srt")).read()
            check(srt.count(" --> ") == len(expect["texts"]), where, "subtitles.srt entries")
            for ev, (start, end) in zip(events, SCHEDULE):
                check(ev["start_ms"] == start * 1000, where, "start %s" % ev["start_ms"])
            return
        pictures = [e for e in events if e["pictures"]]
        if not check(len(pictures) == 3, where, "%d pictures, expected 3" % len(pictures)):
            return
        # Each example event shows one picture.
        if not check(all(len(e["pictures"]) == 1 and e["pictures"][0]["file"] for e in pictures),
                     where, "events of several pictures, or without a file"):
            return
        palette = idx_palette(path if path.endswith(".idx") else
                              os.path.join(examples, "vobsub/dvdsub-ffmpeg.idx"))
        if "language" in expect:
            check(doc["track"]["language"] == expect["language"], where,
                  "language %r" % doc["track"]["language"])
        order = expect.get("order", [1, 2, 3])
        for i, ev in enumerate(pictures):
            src = os.path.join(examples, "src", expect["src"], "sub%d.png" % order[i])
            pic = ev["pictures"][0]
            compare_picture("%s event %d" % (where, ev["number"]), pic,
                            os.path.join(out, pic["file"]), src, expect, palette)
            start, end = SCHEDULE[i]
            if expect["ends"] == "stop":
                # The stop command sits 2 s after the start in every picture.
                check(abs((ev["end_ms"] - ev["start_ms"]) - (end - start) * 1000) <= 30, where,
                      "event %d lasts %s ms" % (ev["number"], ev["end_ms"] - ev["start_ms"]))
            elif expect["ends"] == "next":
                check(ev["start_ms"] == start * 1000 and ev["end_ms"] == end * 1000, where,
                      "event %d shown %s-%s" % (ev["number"], ev["start_ms"], ev["end_ms"]))
        if "forced" in expect:
            flags = [e["forced"] for e in pictures]
            check(flags == [False, False, True], where, "forced flags %r" % flags)
    finally:
        shutil.rmtree(out, ignore_errors=True)


def cmd_examples(tool, examples):
    have_ffprobe = shutil.which("ffprobe") is not None
    if not have_ffprobe:
        print("ffprobe absent: packet counts and times are not compared")
    for rel, expect in EXAMPLES.items():
        if check(os.path.exists(os.path.join(examples, rel.partition("#")[0])), rel,
                 "example missing"):
            check_example(tool, examples, rel, expect, have_ffprobe)
    # The DVB and ASS families' own examples: timing against ffprobe and sanity.
    for sub in ("dvb", "ass"):
        folder = os.path.join(examples, sub)
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            if name.endswith((".ts", ".mks", ".mkv", ".ass", ".ssa")):
                check_example(tool, examples, os.path.join(sub, name), None, have_ffprobe)
    return 0 if have_ffprobe else SKIP


# ------------------------------------------------------------------ errors
def one_line_error(where, r, code, needle):
    lines = [l for l in r.stderr.splitlines() if l.strip()]
    check(r.returncode == code, where, "exit %d, expected %d (%s)" % (r.returncode, code,
                                                                    r.stderr.strip()))
    check(len(lines) >= 1 and lines[0].startswith("subdec: ") and needle in lines[0], where,
          "message %r lacks %r" % (lines[:1], needle))


def corrupt_first_spu(sub_in, sub_out):
    """Breaks the size word of the first sub-picture unit in an MPEG-PS .sub."""
    data = bytearray(open(sub_in, "rb").read())
    at = data.find(b"\x00\x00\x01\xbd")
    spu = at + 9 + data[at + 8] + 1  # PES header, then the substream id byte
    data[spu] ^= 0x7F
    open(sub_out, "wb").write(bytes(data))


def cmd_errors(tool, examples):
    tmp = tempfile.mkdtemp(prefix="subdec-err-")
    try:
        out = os.path.join(tmp, "out")
        r = run([tool, "decode", os.path.join(tmp, "missing.sup"), "-o", out])
        one_line_error("missing file", r, 1, "cannot open")
        check(not os.path.exists(out), "missing file", "output folder made for a failed input")

        # A file libavformat reads that holds no subtitle stream: a tiny WAV.
        wav = tiny_wav(tmp)
        r = run([tool, "decode", wav, "-o", out])
        one_line_error("no subtitle stream", r, 1, "no subtitle stream")
        r = run([tool, "info", wav])
        check(r.returncode == 1, "info without subtitles", "exit %d" % r.returncode)

        # A subtitle codec subdec has no decoder for: MP4's mov_text (SubRip and
        # WebVTT are text and decode); info says the same.
        if shutil.which("ffmpeg"):
            srt = os.path.join(tmp, "plain.srt")
            open(srt, "w").write("1\n00:00:01,000 --> 00:00:02,000\nhello\n")
            mp4 = os.path.join(tmp, "movtext.mp4")
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", srt, "-c:s", "mov_text", mp4],
                           check=True)
            r = run([tool, "decode", mp4, "-o", out])
            one_line_error("unknown codec", r, 1, "unknown subtitle codec mov_text")
            r = run([tool, "info", "--json", mp4])
            check(json.loads(r.stdout)["streams"][0]["subdec"]["decodable"] is False,
                  "info unknown codec", r.stdout)
        check(not os.path.exists(os.path.join(out, "events.json")), "unknown codec",
              "events.json written for a failed decode")

        # An output folder that cannot be made: its parent is a regular file
        # (this holds for root too, unlike permission bits).
        blocker = os.path.join(tmp, "plainfile")
        open(blocker, "w").write("x")
        example = os.path.join(examples, "pgs/subdec-hd.sup")
        r = run([tool, "decode", example, "-o", os.path.join(blocker, "out")])
        one_line_error("unwritable folder", r, 1, "output folder")

        r = run([tool, "decode", example, "--stream", "5", "-o", out])
        one_line_error("no such stream", r, 1, "no subtitle stream 5")

        for args in ([], ["frobnicate"], ["decode"], ["decode", example, "--stream"],
                     ["decode", example, "--stream", "x"], ["decode", example, "--bogus"],
                     ["info"]):
            r = run([tool] + args)
            check(r.returncode == 2, "usage %r" % args, "exit %d" % r.returncode)
            check("usage:" in r.stderr, "usage %r" % args, "no usage text")

        # A damaged packet is reported and decoding goes on.
        for ext in ("idx", "sub"):
            src = os.path.join(examples, "vobsub", "spumux." + ext)
            dst = os.path.join(tmp, "broken." + ext)
            if ext == "sub":
                corrupt_first_spu(src, dst)
            else:
                shutil.copy(src, dst)
        r = run([tool, "decode", os.path.join(tmp, "broken.idx"), "-o", out])
        if check(r.returncode == 0, "damaged packet", "exit %d: %s" % (r.returncode, r.stderr)):
            events = load_events(out)["events"]
            check(len(events) == 3, "damaged packet", "%d events" % len(events))
            check(events[0]["damaged"] and events[0]["result"] < 0 and events[0]["log"],
                  "damaged packet", "first event not marked: %r" % events[0])
            check(not events[1]["damaged"] and events[1]["pictures"][0]["file"], "damaged packet",
                  "decoding did not go on")
            # The disc-picture decoder's words; --legacy gives "broken datapacket".
            check("does not fit the" in r.stderr, "damaged packet",
                  "library line not on stderr: %r" % r.stderr)

        # --no-images writes the timeline only; -v shows trace lines.
        r = decode(tool, example, out + "2", ["--no-images"])
        check(r.returncode == 0 and not [f for f in os.listdir(out + "2") if f.endswith(".png")],
              "--no-images", "PNG files written")
        # The DVB decoder traces every call at level 4.
        dvb = os.path.join(examples, "ts/dvbsub-ffmpeg.ts")
        r = decode(tool, dvb, out + "4", ["-v"])
        check("subdec[4]" in r.stderr, "-v", "no trace lines with -v")
        r = decode(tool, dvb, out + "3")
        check("subdec[4]" not in r.stderr, "quiet log", "trace lines without -v")
        check(not [f for f in os.listdir(out + "3") if f.startswith(".")], "temp files",
              "temporary files left: %r" % os.listdir(out + "3"))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


# ------------------------------------------------------------------ samples
# Samples the program is known to refuse (exit 1), with the reason. Every
# other sample must decode (exit 0); an empty table means all of them do.
REFUSED_SAMPLES = {
}


def cmd_samples(tool, samples):
    if not os.path.isdir(samples):
        if os.environ.get("CI") == "true":
            fail("samples", "no samples at %s (CI=true needs them)" % samples)
            return 1
        print("no samples at %s: skipped" % samples)
        return SKIP
    tmp = tempfile.mkdtemp(prefix="subdec-samples-")
    count = 0
    try:
        for root, _, files in sorted(os.walk(samples)):
            for name in sorted(files):
                base, ext = os.path.splitext(name)
                if ext == ".md" or (ext == ".sub" and base + ".idx" in files):
                    continue
                path = os.path.join(root, name)
                out = os.path.join(tmp, "%d" % count)
                count += 1
                r = decode(tool, path, out)
                where = os.path.relpath(path, samples)
                # Exit 0, or 1 with one clear line where the table says so; never a
                # crash or a sanitizer report.
                want = 1 if where in REFUSED_SAMPLES else 0
                check(r.returncode == want, where, "exit %d (want %d): %s" % (
                    r.returncode, want, r.stderr[-2000:]))
                check("Sanitizer" not in r.stderr and "runtime error" not in r.stderr, where,
                      r.stderr[-2000:])
                if r.returncode == 0:
                    doc = load_events(out)
                    check(len(doc["events"]) > 0, where, "no events")
                    print("%-70s %4d events" % (where, len(doc["events"])))
                else:
                    print("%-70s %s" % (where, r.stderr.strip().splitlines()[-1]))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    check(count > 0, "samples", "no sample files found")
    return 0


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("examples", "errors", "samples"):
        sys.exit(__doc__)
    command, tool, folder = sys.argv[1:]
    status = {"examples": cmd_examples, "errors": cmd_errors, "samples": cmd_samples}[command](
        tool, folder)
    return outcome(status)


if __name__ == "__main__":
    sys.exit(main())
