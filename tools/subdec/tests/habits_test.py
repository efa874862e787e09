#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""End-to-end checks of how `subdec` behaves as a command (stdlib only).

  habits_test.py CHECK TOOL EXAMPLES_DIR [BUILD_DIR]

CHECK is one of:
  idx_pair      a .sub is read with the .idx beside it; an .idx without its .sub
  palette       --palette (an .idx, a VTS IFO, 16 RRGGBB) on DVD input without
                or with a palette of its own; events.json names the source
  output_folder the output folder rule (refuse, replace whole, --force, no mix)
  streaming     pictures are written as they are decoded (through standard
                input), and peak memory does not grow with the stream's length
  progress      the progress bar runs over the whole job on a terminal
  exit_codes    exit status and the one line for inputs that yield nothing
  logs          library lines: summary, -v, --quiet, whole lines, events.json
  options       COMMAND --help, --version, info --json, --lang, --start/--end,
                --forced-only, standard input
  install       cmake --install puts the program, its man page (the same
                options as --help) and its bash completion in place
  srt           ASS/SSA tags in subtitles.srt, against fixed cases and ffmpeg
  colour        --matrix and --range: PGS palettes at the corners of the gamut
                against the standard formulas, events.json's colour_space,
                convert keeping the palette bytes, the refusals
  damage        the records' damage flags, PGS frame rate and DVD canvas in
                events.json, the warning summary and the exit status
  pes           a file of bare DVB subtitle PES packets (as capture tools cut
                them out of a TS) decodes as the TS it came from

Exit code 77 means skipped (a tool the check needs is absent).
"""
import json
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from checks import SKIP, check, fail, load_events, outcome, run, tiny_wav  # noqa: E402
from make_dvb_services import pes_units  # noqa: E402
from pngread import read_png  # noqa: E402

TOP = os.path.abspath(os.path.join(HERE, "..", "..", ".."))


def events_of(folder):
    return load_events(folder)["events"]


def last_line(r):
    lines = [l for l in r.stderr.splitlines() if l.strip()]
    return lines[-1] if lines else ""


def make_long_ts(tmp, copies, name="long"):
    """The three HD pictures of the PGS example, repeated, as FFmpeg's DVB."""
    sup = os.path.join(tmp, name + ".sup")
    ts = os.path.join(tmp, name + ".ts")
    subprocess.run([sys.executable, os.path.join(TOP, "bench", "long_sup.py"),
                    os.path.join(EXAMPLES, "pgs", "subdec-hd.sup"), sup, str(copies)], check=True)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", sup, "-c:s", "dvbsub", "-s:s",
                    "1920x1080", "-f", "mpegts", ts], check=True)
    return ts


def make_vobsub(tmp, name, count, *flags):
    base = os.path.join(tmp, name)
    subprocess.run([sys.executable, os.path.join(HERE, "make_vobsub.py"), base, str(count)] +
                   list(flags), check=True)
    return base + ".idx"


# ------------------------------------------------------------------ .idx/.sub
def check_idx_pair(tool, tmp):
    for case in ("lower", "upper"):
        idx_ext, sub_ext = (".idx", ".sub") if case == "lower" else (".IDX", ".SUB")
        base = os.path.join(tmp, "pair-" + case)
        shutil.copy(os.path.join(EXAMPLES, "vobsub", "spumux.idx"), base + idx_ext)
        shutil.copy(os.path.join(EXAMPLES, "vobsub", "spumux.sub"), base + sub_ext)
        by_idx, by_sub = base + "-a", base + "-b"
        r1 = run([tool, "decode", base + idx_ext, "-o", by_idx, "-q"])
        r2 = run([tool, "decode", base + sub_ext, "-o", by_sub, "-q"])
        where = "%s read as %s" % (sub_ext, idx_ext)
        if not (check(r1.returncode == 0, where, r1.stderr) and
                check(r2.returncode == 0, where, r2.stderr)):
            continue
        a, b = events_of(by_idx), events_of(by_sub)
        check(len(a) == 3 and [e["pictures"] for e in a] == [e["pictures"] for e in b], where,
              "events differ: %r / %r" % (a[:1], b[:1]))
        for ev in a:
            for p in ev["pictures"]:
                same = read_png(os.path.join(by_idx, p["file"])) == \
                    read_png(os.path.join(by_sub, p["file"]))
                check(same, where, "%s differs (colours from another palette?)" % p["file"])

    # An .idx whose .sub is missing names the missing file.
    lone = os.path.join(tmp, "lone.idx")
    shutil.copy(os.path.join(EXAMPLES, "vobsub", "spumux.idx"), lone)
    r = run([tool, "decode", lone, "-o", os.path.join(tmp, "lone-out")])
    check(r.returncode == 1 and "lone.sub" in last_line(r) and "missing" in last_line(r),
          ".idx without .sub", "exit %d, %r" % (r.returncode, r.stderr))
    check(not os.path.exists(os.path.join(tmp, "lone-out")), ".idx without .sub",
          "output folder made")
    r = run([tool, "info", lone])
    check(r.returncode == 1 and "lone.sub" in r.stderr, "info .idx without .sub", r.stderr)

    # A .sub without its .idx still decodes, with a warning naming the .idx.
    orphan = os.path.join(tmp, "orphan.sub")
    shutil.copy(os.path.join(EXAMPLES, "vobsub", "spumux.sub"), orphan)
    r = run([tool, "decode", orphan, "-o", os.path.join(tmp, "orphan-out")])
    check(r.returncode == 0 and "orphan.idx" in r.stderr and "warning" in r.stderr,
          ".sub without .idx", "exit %d, %r" % (r.returncode, r.stderr))


# ------------------------------------------------------------------ output folder
# 16 colours no example stream uses, so a picture drawn with them shows it.
LIST = ["12%02x%02x" % (0x34 + i, 0x56 + 3 * i) for i in range(16)]


def make_ifo(path, entries, cut=0):
    """A VTS IFO holding only what --palette reads: the program chain table
    in sector 1, one chain in it, the chain's 16 (0, Y, Cr, Cb) at 0xA4."""
    data = bytearray(2048 + 16 + 0xA4 + 64 + 0x20)
    data[0:12] = b"DVDVIDEO-VTS"
    data[0xCC:0xD0] = (1).to_bytes(4, "big")
    table = 2048
    data[table:table + 2] = (1).to_bytes(2, "big")
    data[table + 8:table + 12] = bytes([0x81, 0, 0, 0])
    data[table + 12:table + 16] = (16).to_bytes(4, "big")
    for i, (y, cr, cb) in enumerate(entries):
        at = table + 16 + 0xA4 + 4 * i
        data[at:at + 4] = bytes([0, y, cr, cb])
    with open(path, "wb") as f:
        f.write(data[:len(data) - cut] if cut else data)


def picture_colours(folder):
    """The RGB of every visible pixel of the output's pictures."""
    seen = set()
    for ev in events_of(folder):
        for p in ev["pictures"]:
            if p["file"] is None:
                continue
            _, _, rows = read_png(os.path.join(folder, p["file"]))
            for row in rows:
                for x in range(0, len(row), 4):
                    if row[x + 3]:
                        seen.add("%02x%02x%02x" % (row[x], row[x + 1], row[x + 2]))
    return seen


def check_palette(tool, tmp):
    vob = os.path.join(EXAMPLES, "vobsub")
    idx = os.path.join(vob, "spumux.idx")
    with open(idx) as f:
        stream = [c.strip() for l in f if l.startswith("palette:")
                  for c in l[8:].split(",")]
    orphan = os.path.join(tmp, "orphan.sub")
    shutil.copy(os.path.join(vob, "spumux.sub"), orphan)
    ifo = os.path.join(tmp, "VTS_01_0.IFO")
    # White, black and red at the corners of limited-range BT.601, then grey.
    make_ifo(ifo, [(235, 128, 128), (16, 128, 128), (81, 240, 90)] + [(126, 128, 128)] * 13)
    # (name, input, stdin, options, source, colours the pictures must use)
    cases = [
        ("stdin .sub", "-", orphan, [], "default", None),
        ("stdin .sub, --palette .idx", "-", orphan, ["--palette", idx], "option", stream),
        ("lone .sub, --palette list", orphan, None, ["--palette", ",".join(LIST)], "option",
         LIST),
        ("lone .sub, #list with spaces", orphan, None,
         ["--palette", ", ".join("#" + c for c in LIST)], "option", LIST),
        ("lone .sub, --legacy, list", orphan, None,
         ["--legacy", "--palette", ",".join(LIST)], "option", LIST),
        (".idx", idx, None, [], "stream", stream),
        (".idx, list over its own", idx, None, ["--palette", ",".join(LIST)], "option", LIST),
        (".idx without palette", os.path.join(vob, "spumux-nopalette.idx"), None, [], "default",
         None),
        (".idx without palette, --palette .idx", os.path.join(vob, "spumux-nopalette.idx"),
         None, ["--palette", idx], "option", stream),
        ("Matroska", os.path.join(EXAMPLES, "mkv", "vobsub-spumux.mks"), None, [], "stream",
         stream),
        ("Matroska, list", os.path.join(EXAMPLES, "mkv", "vobsub-spumux.mks"), None,
         ["--palette", ",".join(LIST)], "option", LIST),
        ("stdin .sub, IFO", "-", orphan, ["--palette", ifo], "option",
         ["ffffff", "000000", "fe0000"] + ["808080"] * 13),
    ]
    # A DVD program stream (.vob) as ffmpeg writes one, without and with --palette.
    vobfile = os.path.join(tmp, "program.vob")
    if shutil.which("ffmpeg") and subprocess.run(
            ["ffmpeg", "-v", "quiet", "-y", "-i", idx, "-c:s", "copy", "-f", "vob",
             vobfile]).returncode == 0:
        cases += [(".vob", vobfile, None, [], "default", None),
                  (".vob, --palette .idx", vobfile, None, ["--palette", idx], "option", stream)]
    for n, (where, path, stdin, opts, source, colours) in enumerate(cases):
        out = os.path.join(tmp, "out-%d" % n)
        if stdin:
            with open(stdin, "rb") as f:
                r = run([tool, "decode", path, "-o", out, "-q"] + opts, stdin=f)
        else:
            r = run([tool, "decode", path, "-o", out, "-q"] + opts)
        if not check(r.returncode == 0, where, "exit %d, %r" % (r.returncode, r.stderr)):
            continue
        palette = load_events(out)["track"].get("palette")
        if not check(palette is not None and palette["source"] == source, where,
                     "track.palette %r, want source %s" % (palette, source)):
            continue
        check(palette.get("colours") == colours, where,
              "colours %r, want %r" % (palette.get("colours"), colours))
        used = picture_colours(out)
        if colours is not None:
            check(used and used <= set(colours), where,
                  "pictures use %r, not only the palette %r" % (sorted(used), colours))
        else:
            check(used and not used & set(LIST), where, "pictures use %r" % sorted(used))

    # The warning for a .sub without its .idx speaks of the default colours
    # only when no --palette gives them.
    for opts, want, not_want in (([], "decoder's defaults", None),
                                 (["--palette", ",".join(LIST)], "its size is unknown",
                                  "decoder's defaults")):
        r = run([tool, "decode", orphan, "-o", os.path.join(tmp, "warned"), "-y"] + opts)
        check(r.returncode == 0 and want in r.stderr and
              (not_want is None or not_want not in r.stderr), "lone .sub warning %r" % opts,
              r.stderr)

    # An IFO dvdauthor wrote from an RGB palette file: the colours come back
    # within the rounding of its conversion to Y Cr Cb and back.
    if shutil.which("dvdauthor") and shutil.which("ffmpeg"):
        rgb = ["%02x%02x%02x" % (16 * i, 255 - 16 * i, i * 40 % 256) for i in range(16)]
        with open(os.path.join(tmp, "pal.rgb"), "w") as f:
            f.write("\n".join(rgb) + "\n")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=black:s=720x576:r=25", "-t", "1", "-target", "pal-dvd",
                        os.path.join(tmp, "v.mpg")], check=True)
        with open(os.path.join(tmp, "dvd.xml"), "w") as f:
            f.write('<dvdauthor dest="dvd"><vmgm/><titleset><titles><pgc palette="pal.rgb">'
                    '<vob file="v.mpg"/></pgc></titles></titleset></dvdauthor>\n')
        subprocess.run(["dvdauthor", "-x", "dvd.xml"], cwd=tmp, capture_output=True,
                       env=dict(os.environ, VIDEO_FORMAT="PAL"))
        out = os.path.join(tmp, "dvdauthor-out")
        r = run([tool, "decode", orphan, "-o", out, "-q", "--palette",
                 os.path.join(tmp, "dvd", "VIDEO_TS", "VTS_01_0.IFO")])
        if check(r.returncode == 0, "dvdauthor IFO", "exit %d, %r" % (r.returncode, r.stderr)):
            got = load_events(out)["track"]["palette"]["colours"]
            near = all(abs(int(g[k:k + 2], 16) - int(w[k:k + 2], 16)) <= 2
                       for g, w in zip(got, rgb) for k in (0, 2, 4))
            check(near, "dvdauthor IFO", "colours %r, wrote %r" % (got, rgb))

    # Each bad value: exit 2, one line saying what --palette takes, no output.
    bad_ifo = os.path.join(tmp, "cut.IFO")
    make_ifo(bad_ifo, [(16, 128, 128)] * 16, cut=0x60)
    for where, value, needle in [
            ("two colours", "000000,ffffff", "2 colours"),
            ("17 colours", ",".join(LIST + ["000000"]), "17 colours"),
            ("not hex", ",".join(LIST[:5] + ["12345g"] + LIST[6:]), "entry 6 (12345g)"),
            ("five digits", ",".join(["00000"] + LIST[1:]), "entry 1"),
            ("empty entry", ",".join(LIST[:15]) + ",", "entry 16"),
            ("missing file", os.path.join(tmp, "none.idx"), "none.idx"),
            (".idx without palette", os.path.join(vob, "spumux-nopalette.idx"), "palette:"),
            ("IFO cut before its table", bad_ifo, "VTS IFO")]:
        out = os.path.join(tmp, "bad-out")
        r = run([tool, "decode", orphan, "-o", out, "--palette", value])
        lines = [l for l in r.stderr.splitlines() if l.strip()]
        check(r.returncode == 2 and len(lines) == 1 and needle in lines[0] and
              "--palette" in lines[0], "--palette " + where,
              "exit %d, %r" % (r.returncode, r.stderr))
        check(not os.path.exists(out), "--palette " + where, "output folder made")

    # convert reads DVD input through the same path: the .idx it writes
    # holds the given colours the pictures use.
    out = os.path.join(tmp, "converted.idx")
    r = run([tool, "convert", orphan, "-o", out, "-q", "--palette", ",".join(LIST)])
    if check(r.returncode == 0, "convert --palette", "exit %d, %r" % (r.returncode, r.stderr)):
        with open(out) as f:
            written = [c.strip() for l in f if l.startswith("palette:")
                       for c in l[8:].split(",")]
        used = set(written) - {"000000"}
        check(used and used <= set(LIST), "convert --palette", "palette line %r" % written)
    r = run([tool, "convert", orphan, "-o", os.path.join(tmp, "bad.idx"), "--palette", "1,2"])
    check(r.returncode == 2 and "--palette" in r.stderr, "convert --palette 1,2",
          "exit %d, %r" % (r.returncode, r.stderr))

    # Not a DVD stream: one line, nothing written.
    out = os.path.join(tmp, "pgs-out")
    r = run([tool, "decode", os.path.join(EXAMPLES, "mkv", "pgs.mks"), "-o", out, "--palette",
             ",".join(LIST)])
    check(r.returncode == 1 and "--palette" in last_line(r) and not os.path.exists(out),
          "--palette on PGS", "exit %d, %r" % (r.returncode, r.stderr))


def listing(folder):
    return sorted(os.listdir(folder))


def check_output_folder(tool, tmp):
    pgs = os.path.join(EXAMPLES, "pgs", "subdec-hd.sup")
    vob = os.path.join(EXAMPLES, "vobsub", "spumux.idx")
    out = os.path.join(tmp, "out")

    r = run([tool, "decode", pgs, "-o", out, "-q"])
    check(r.returncode == 0 and "events.json" in listing(out), "new folder", r.stderr)
    first = listing(out)
    check("event-00005.png" in first, "new folder", "pictures %r" % first)

    # An earlier output is replaced as a whole: nothing of the PGS run stays.
    r = run([tool, "decode", vob, "-o", out, "-q"])
    check(r.returncode == 0, "earlier output", r.stderr)
    now = listing(out)
    check("event-00005.png" not in now and
          load_events(out)["track"]["codec"] == "dvd_subtitle",
          "earlier output", "not replaced: %r" % now)
    check(all(n in ("events.json", "index.html") or re.match(r"event-0000[1-3](\.thumb)?\.png$", n)
              for n in now), "earlier output", "a mix of two runs: %r" % now)

    # Table: folder contents before -> exit status, and what must hold after.
    def foreign(folder):
        os.makedirs(folder)
        open(os.path.join(folder, "notes.txt"), "w").write("mine")

    def earlier_plus_user_file(folder):
        subprocess.run([tool, "decode", pgs, "-o", folder, "-q"], check=True)
        open(os.path.join(folder, "notes.txt"), "w").write("mine")

    def foreign_with_folder(folder):
        foreign(folder)
        os.makedirs(os.path.join(folder, "mine", "deeper"))
        open(os.path.join(folder, "mine", "deeper", "keep.txt"), "w").write("mine too")

    def earlier(folder):
        subprocess.run([tool, "decode", pgs, "-o", folder, "-q"], check=True)

    def plain_file(folder):
        open(folder, "w").write("a file")

    def empty(folder):
        os.makedirs(folder)

    cases = [
        # name, prepare, extra args, exit, folder afterwards holds notes.txt
        ("foreign folder", foreign, [], 1, True),
        ("foreign folder --force", foreign, ["--force"], 1, True),
        ("foreign folder -y", foreign, ["-y"], 1, True),
        ("foreign folder with a sub-folder -y", foreign_with_folder, ["-y"], 1, True),
        ("earlier output with a user file", earlier_plus_user_file, [], 1, True),
        ("same, -y", earlier_plus_user_file, ["-y"], 1, True),
        ("earlier output -y", earlier, ["-y"], 0, None),
        ("earlier output -n", earlier, ["-n"], 1, None),
        ("empty folder", empty, [], 0, False),
        ("empty folder -n", empty, ["-n"], 0, False),
        ("a file in the way", plain_file, [], 1, None),
    ]
    for i, (name, prepare, extra, code, keeps_notes) in enumerate(cases):
        folder = os.path.join(tmp, "case%d" % i)
        prepare(folder)
        r = run([tool, "decode", vob, "-o", folder, "-q"] + extra)
        check(r.returncode == code, name, "exit %d, expected %d: %s" % (r.returncode, code,
                                                                        r.stderr.strip()))
        if code == 1:
            check(len(r.stderr.strip().splitlines()) == 1 and "output folder" in r.stderr, name,
                  "message %r" % r.stderr)
        if code == 1 and keeps_notes:
            # It names what it found and says that it wrote nothing.
            check("notes.txt" in r.stderr and "never emptied" in r.stderr, name,
                  "the message does not say why: %r" % r.stderr)
        if name.startswith("foreign folder with"):
            check(os.path.exists(os.path.join(folder, "mine", "deeper", "keep.txt")) and
                  "mine/" in r.stderr, name, "the sub-folder: %r" % r.stderr)
        if extra == ["-n"] and keeps_notes is None:
            check("-n" in r.stderr and len(events_of(folder)) == 6, name,
                  "the earlier output changed, or %r" % r.stderr)
        if keeps_notes is not None:
            check(os.path.exists(os.path.join(folder, "notes.txt")) == keeps_notes, name,
                  "notes.txt %s" % ("gone" if keeps_notes else "still there"))
        if code == 0:
            check(len(events_of(folder)) == 3, name, "not a whole new output")

    # --force never replaces a folder that holds the input.
    holder = os.path.join(tmp, "holder")
    os.makedirs(holder)
    shutil.copy(pgs, os.path.join(holder, "in.sup"))
    r = run([tool, "decode", os.path.join(holder, "in.sup"), "-o", holder, "--force", "-q"])
    check(r.returncode == 1 and os.path.exists(os.path.join(holder, "in.sup")),
          "--force on the input's folder", "exit %d %s" % (r.returncode, r.stderr))

    # A failed run (every packet damaged) leaves the earlier output as it was.
    broken = make_vobsub(tmp, "allbroken", 4, "--broken=1")
    before = {n: open(os.path.join(out, n), "rb").read() for n in listing(out)}
    r = run([tool, "decode", broken, "-o", out, "-q"])
    check(r.returncode == 1, "failed run", "exit %d" % r.returncode)
    after = {n: open(os.path.join(out, n), "rb").read() for n in listing(out)}
    check(before == after, "failed run", "the earlier output changed")

    # An interrupted run leaves it as it was too, and no working folder.
    if shutil.which("ffmpeg"):
        ts = make_long_ts(tmp, 400)  # long enough to be stopped half way
        p = subprocess.Popen([tool, "decode", ts, "-o", out, "-q"], stderr=subprocess.PIPE)
        work_prefix = ".out.subdec-%d" % p.pid
        deadline = time.time() + 30
        while time.time() < deadline and p.poll() is None:
            work = os.path.join(tmp, work_prefix)
            if os.path.isdir(work) and any(n.endswith(".png") for n in os.listdir(work)):
                break
            time.sleep(0.02)
        p.send_signal(signal.SIGINT)
        p.wait(timeout=30)
        check(p.returncode == 130, "interrupted run", "exit %d" % p.returncode)
        after = {n: open(os.path.join(out, n), "rb").read() for n in listing(out)}
        check(before == after, "interrupted run", "the earlier output changed")
        left = [n for n in os.listdir(tmp) if n.startswith(".out.subdec-")]
        check(not left, "interrupted run", "working folders left: %r" % left)
    else:
        print("ffmpeg absent: the interrupted run is not checked")
    left = [n for n in os.listdir(tmp) if ".subdec-" in n]
    check(not left, "output folder", "working folders left: %r" % left)


# ------------------------------------------------------------------ streaming
def peak_kb(cmd):
    """Peak resident memory of one run, in KiB. Measured by /usr/bin/time:
    a child forked from this Python process would carry its size over."""
    report = tempfile.mktemp()
    r = run(["/usr/bin/time", "-f", "%M", "-o", report] + cmd)
    kb = int(open(report).read().split()[-1]) if os.path.exists(report) else 0
    return r.returncode, kb, r.stderr


def check_streaming(tool, tmp):
    if not shutil.which("ffmpeg") or not os.path.exists("/usr/bin/time"):
        print("ffmpeg or /usr/bin/time absent: skipped")
        return SKIP
    long_ts = make_long_ts(tmp, 200)  # 600 HD pages
    data = open(long_ts, "rb").read()

    # Through standard input: the first pictures are in the working folder
    # while most of the stream has not been sent yet.
    out = os.path.join(tmp, "piped")
    p = subprocess.Popen([tool, "decode", "-", "-o", out, "-q"], stdin=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    cut = len(data) * 6 // 10
    p.stdin.write(data[:cut])
    p.stdin.flush()
    work = os.path.join(tmp, ".piped.subdec-%d" % p.pid)
    seen = 0
    deadline = time.time() + 60
    while time.time() < deadline:
        if os.path.isdir(work):
            seen = len([n for n in os.listdir(work) if n.endswith(".png")])
            if seen >= 20:
                break
        time.sleep(0.05)
    check(seen >= 20, "pictures as decoded",
          "%d PNG files written before the rest of the stream came" % seen)
    p.stdin.write(data[cut:])
    p.stdin.close()
    err = p.stderr.read().decode(errors="replace")
    p.wait()
    if check(p.returncode == 0, "standard input", "exit %d: %s" % (p.returncode, err)):
        events = events_of(out)
        check(len(events) == 1200 and sum(1 for e in events if e["pictures"]) == 600,
              "standard input", "%d events" % len(events))

    # Peak memory stays put when the stream gets eight times longer. Holding
    # the pictures would add about 0.3 MB (RGBA) per page.
    if os.environ.get("SUBDEC_SANITIZED"):
        print("sanitizer build: peak memory not compared")
        return 0
    short_ts = make_long_ts(tmp, 25, "short")
    figures = {}
    for name, path in (("75 pages", short_ts), ("600 pages", long_ts)):
        for extra in ([], ["--no-images"]):
            folder = os.path.join(tmp, "mem-%s-%d" % (name.split()[0], len(extra)))
            code, kb, err = peak_kb([tool, "decode", path, "-o", folder, "-q"] + extra)
            check(code == 0, "memory " + name, err)
            figures[(name, bool(extra))] = kb
    for images in (False, True):
        growth = figures[("600 pages", images)] - figures[("75 pages", images)]
        print("peak memory%s: 75 pages %d KiB, 600 pages %d KiB" %
              (" (--no-images)" if images else "", figures[("75 pages", images)],
               figures[("600 pages", images)]))
        check(growth < 24 * 1024, "memory bound",
              "peak grew by %d KiB from 75 to 600 pages" % growth)
    return 0


# ------------------------------------------------------------------ progress
def on_terminal(cmd, timeout=120):
    """Runs @p cmd with stderr on a pseudo-terminal; [(time, chunk)], exit code."""
    master, slave = pty.openpty()
    start = time.time()
    p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    chunks = []
    while True:
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                data = os.read(master, 4096)
            except OSError:
                data = b""
            if not data:
                break
            chunks.append((time.time() - start, data.decode(errors="replace")))
        elif p.poll() is not None:
            break
        if time.time() - start > timeout:
            p.kill()
            break
    p.wait()
    os.close(master)
    return chunks, p.returncode, time.time() - start


def check_progress(tool, tmp):
    if not shutil.which("ffmpeg"):
        print("ffmpeg absent: skipped")
        return SKIP
    ts = make_long_ts(tmp, 120)
    chunks, code, total = on_terminal([tool, "decode", ts, "-o", os.path.join(tmp, "p")])
    check(code == 0, "progress", "exit %d" % code)
    draws = []
    for t, text in chunks:
        for m in re.finditer(r"decoding \[[#.]+\] +(\d+)%", text):
            draws.append((t, int(m.group(1))))
    if not check(len(draws) >= 10, "progress", "%d bar updates" % len(draws)):
        return 0
    percents = [p for _, p in draws]
    check(percents == sorted(percents) and percents[-1] == 100, "progress",
          "percentages %r" % (percents[:5] + percents[-5:]))
    # The bar moves while the pictures are written, not only while reading.
    span = draws[-1][0] - draws[0][0]
    check(span >= 0.6 * total or total < 1.0, "progress",
          "the bar moved during %.2f s of a %.2f s run" % (span, total))
    text = "".join(c for _, c in chunks)
    final = text.split("\033[K")[-1].replace("\r\n", "\n")  # the terminal's line ends
    check("events" in final and "\r" not in final, "progress",
          "the summary after the bar: %r" % final[-200:])
    # With --quiet, and without a terminal, no bar at all.
    chunks, code, _ = on_terminal([tool, "decode", ts, "-o", os.path.join(tmp, "p"), "-q"])
    check(code == 0 and not "".join(c for _, c in chunks).strip(), "--quiet on a terminal",
          repr("".join(c for _, c in chunks)[:200]))
    r = run([tool, "decode", ts, "-o", os.path.join(tmp, "p")])
    check("decoding [" not in r.stderr, "no terminal", "a bar drawn into a pipe")
    return 0


# ------------------------------------------------------------------ exit codes
def check_exit_codes(tool, tmp):
    import random
    rng = random.Random(18)
    noise = bytes(rng.randrange(256) for _ in range(6000))

    def write(name, data):
        path = os.path.join(tmp, name)
        open(path, "wb").write(data)
        return path

    wav = tiny_wav(tmp)
    write("noise.sub", noise)
    cases = [
        # input, exit, what the one line must say (None: success)
        (write("empty.sup", b""), 1, "no subtitle"),
        (write("noise.sup", noise), 1, None),
        (write("noise.ts", noise), 1, None),
        (write("noise.mks", noise), 1, None),
        (write("noise.idx", noise), 1, None),
        (write("noise.ass", noise), 1, None),
        (wav, 1, "no subtitle stream"),
        (write("plain.srt", b"1\n00:00:01,000 --> 00:00:02,000\nhello <i>there</i>\n"), 0, None),
        (write("plain.vtt", b"WEBVTT\n\n00:00:01.000 --> 00:00:02.500\n<b>hi</b> {x}\n"), 0, None),
        (write("empty-line.ass", (ASS_HEAD + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\n")
               .encode()), 0, None),
        (write("no-dialogue.ass", ASS_HEAD.encode()), 1, "no subtitle decoded"),
        (make_vobsub(tmp, "allbroken", 5, "--broken=1"), 1, "every packet failed"),
        (make_vobsub(tmp, "somebroken", 6, "--broken=3"), 0, None),
        (os.path.join(EXAMPLES, "vobsub", "spumux.idx"), 0, None),
    ]
    for path, code, needle in cases:
        where = os.path.basename(path)
        out = os.path.join(tmp, "out-" + where)
        r = run([tool, "decode", path, "-o", out])
        check(r.returncode == code, where, "exit %d, expected %d: %s" % (r.returncode, code,
                                                                        r.stderr.strip()))
        line = last_line(r)
        if code == 1:
            check(line.startswith("subdec: ") and (needle is None or needle in line), where,
                  "last line %r" % line)
            # The one line, after at most the library's summary: no FFmpeg chatter.
            others = [l for l in r.stderr.splitlines() if l.strip() and l != line]
            check(all(l.startswith(("subdec: library messages", "  ")) or
                      re.match(r"subdec: \d+ library warnings? ", l) for l in others), where,
                  "other lines: %r" % others)
            check(not os.path.exists(os.path.join(out, "events.json")), where,
                  "an output written for nothing")
        elif code == 0:
            check(os.path.exists(os.path.join(out, "events.json")), where, "no output")
    # Text tracks: SubRip and WebVTT cues kept as they are, an empty ASS line an event.
    for name, cue, start, end in (("plain.srt", "hello <i>there</i>", 1000, 2000),
                                  ("plain.vtt", "<b>hi</b> {x}", 1000, 2500)):
        out = os.path.join(tmp, "out-" + name)
        events = events_of(out) if os.path.exists(os.path.join(out, "events.json")) else []
        check([(e["start_ms"], e["end_ms"], e["text"]) for e in events] == [(start, end, cue)],
              name, "events %r" % events)
        srt = open(os.path.join(out, "subtitles.srt")).read() if events else ""
        check(srt.split("\n")[2:3] == [cue], name, "subtitles.srt %r" % srt)
        r = run([tool, "info", "--json", os.path.join(tmp, name)])
        check(r.returncode == 0 and json.loads(r.stdout)["streams"][0]["subdec"]["family"] ==
              "text", "info " + name, r.stdout + r.stderr)
    out = os.path.join(tmp, "out-empty-line.ass")
    if os.path.exists(os.path.join(out, "events.json")):
        check([e["text"] for e in events_of(out)] == [""], "empty ASS line", "%r" % events_of(out))

    # A cut input decodes what it holds and says how much is missing.
    for rel, size, needle in (("ts/dvbsub-ffmpeg.ts", 5000, "input ends inside a TS packet at 5.0 kB"),
                              ("pgs/subdec-hd.sup", 12000, "input ends inside a packet at 12.0 kB")):
        cut = write("cut-" + os.path.basename(rel), open(os.path.join(EXAMPLES, rel), "rb").read()[:size])
        r = run([tool, "decode", cut, "-o", os.path.join(tmp, "out-cut-" + os.path.basename(rel))])
        check(r.returncode == 0 and re.search(r"warning: %s \(\d+ (of its 188 )?bytes? missing" %
                                              re.escape(needle), r.stderr), "cut " + rel, r.stderr)
        whole = run([tool, "decode", os.path.join(EXAMPLES, rel), "-o", os.path.join(tmp, "w")])
        check("input ends" not in whole.stderr and "shorter" not in whole.stderr, "whole " + rel,
              whole.stderr)

    # Some packets damaged: exit 0 and a warning that counts them.
    r = run([tool, "decode", os.path.join(tmp, "somebroken.idx"), "-o",
             os.path.join(tmp, "some2")])
    check(re.search(r"warning: 2 of 6 events damaged", r.stderr) is not None, "warning count",
          r.stderr)
    r = run([tool, "decode", os.path.join(tmp, "somebroken.idx"), "-o",
             os.path.join(tmp, "some3"), "-q"])
    check(r.returncode == 0 and r.stderr == "", "warning count with --quiet", r.stderr)
    # Bad usage is 2.
    for args in ([], ["frobnicate"], ["decode"], ["decode", wav, "--stream"],
                 ["decode", wav, "--stream", "x"], ["decode", wav, "--bogus"], ["info"],
                 ["decode", wav, "--start", "1:75"], ["decode", wav, "--start", "5", "--end", "2"],
                 ["decode", wav, "--stream", "1", "--lang", "fra"], ["decode", wav, "-q", "-v"],
                 ["decode", wav, "-y", "-n"], ["decode", wav, "-loglevel", "loud"],
                 ["decode", wav, "-q", "-loglevel", "debug"], ["decode", wav, "-f"],
                 ["decode", wav, "-f", "-q"], ["decode", wav, "--start", "1:30s"]):
        r = run([tool] + args)
        check(r.returncode == 2 and "usage" in r.stderr, "usage %r" % args,
              "exit %d: %s" % (r.returncode, r.stderr))


# ------------------------------------------------------------------ logs
HOST_LINE = re.compile(r"^subdec\[\d\] \S+:\d+ ")


def check_logs(tool, tmp):
    flood = make_vobsub(tmp, "flood", 400, "--unknown-command")
    # input, options, lines at least, a word of the most frequent message
    inputs = [("vobsub", flood, [], 400, "command"),
              ("vobsub legacy", flood, ["--legacy"], 400, "UNKNOWN CMD")]
    if shutil.which("ffmpeg"):
        # FFmpeg's HD DVB runs end at the region edge; the first-generation
        # decoder warns on each, with a message that starts with a line break.
        inputs.append(("dvb hd legacy", make_long_ts(tmp, 4), ["--legacy"], 100,
                       "object width is over range"))
    for name, path, options, at_least, text in inputs:
        out = os.path.join(tmp, "log-" + name.replace(" ", "-"))

        def decode(extra=(), **kw):
            return run([tool, "decode", path, "-o", out] + options + list(extra), **kw)

        r = decode()
        lines = r.stderr.splitlines()
        check(r.returncode == 0, name, r.stderr[-500:])
        check(len(lines) <= 14, name, "%d lines on the terminal without -v" % len(lines))
        # Warnings, as valid files cause too: one line that counts them.
        m = re.search(r'^subdec: (\d+) library warnings \(most often (\d+) x "subdec\[3\] '
                      r'\S+:\d+ (.*)"\); -v shows them$', r.stderr, re.M)
        check(m is not None and int(m.group(2)) >= at_least and text in m.group(3), name,
              "no summary count for %r: %r" % (text, r.stderr[:400]))
        check("error" not in r.stderr.lower(), name, "warnings shown as errors: %r" %
              r.stderr[:300])
        logged = [l for e in events_of(out) for l in e["log"]]
        check(len(logged) >= at_least, name, "%d lines in events.json" % len(logged))
        bad = [l["text"] for l in logged if not HOST_LINE.match(l["text"]) or
               not l["text"][len(HOST_LINE.match(l["text"]).group(0)):].strip()]
        check(not bad, name, "lines split or empty in events.json: %r" % bad[:3])

        r = decode(["-v"])
        lines = [l for l in r.stderr.splitlines() if l.startswith("subdec[")]
        check(len(lines) >= at_least, name + " -v", "%d library lines" % len(lines))
        bad = [l for l in r.stderr.splitlines()
               if l.strip() and not l.startswith("subdec") and not l.startswith("[")]
        check(not bad, name + " -v", "lines that are not whole: %r" % bad[:3])
        bad = [l for l in lines
               if not HOST_LINE.match(l) or not l[len(HOST_LINE.match(l).group(0)):].strip()]
        check(not bad, name + " -v", "split lines: %r" % bad[:3])

        r = decode(["--quiet"])
        check(r.returncode == 0 and r.stderr == "", name + " --quiet", r.stderr[:300])

        r = decode(env=dict(os.environ, SUBDEC_LOG_LEVEL="0"))
        check(r.returncode == 0 and "library messages" not in r.stderr, name + " level 0",
              r.stderr[:300])
        check(not any(e["log"] for e in events_of(out)), name + " level 0",
              "lines kept with SUBDEC_LOG_LEVEL=0")


# ------------------------------------------------------------------ options
def probe_streams(doc):
    """The streams of an `ffprobe -of json -show_streams` document (or of
    `subdec info --json`): what a script that reads ffprobe would take."""
    out = []
    for st in doc["streams"]:
        disp = st.get("disposition", {})
        out.append({"index": st["index"], "codec_name": st.get("codec_name"),
                    "codec_long_name": st.get("codec_long_name"),
                    "codec_type": st.get("codec_type"), "id": st.get("id"),
                    "width": st.get("width"), "height": st.get("height"),
                    "start_time": st.get("start_time"), "default": disp.get("default"),
                    "forced": disp.get("forced"),
                    "language": st.get("tags", {}).get("language")})
    return out


def check_options(tool, tmp, build):
    # --help per command lists every option of the command's table, on stdout.
    for command, options in (("decode", ["--stream", "--lang", "--output", "--force",
                                         "--no-images", "--forced-only", "--start", "--end",
                                         "--legacy", "--quiet", "--verbose"]),
                             ("info", ["--json", "--quiet"])):
        for args in ([command, "--help"], [command, "-h"], ["help", command]):
            r = run([tool] + args)
            check(r.returncode == 0 and r.stdout.startswith("usage: subdec " + command), str(args),
                  "exit %d: %r" % (r.returncode, r.stdout[:80]))
            missing = [o for o in options if o not in r.stdout]
            check(not missing, str(args), "options missing from the help: %r" % missing)
    r = run([tool, "--help"])
    check(r.returncode == 0 and "decode" in r.stdout and "info" in r.stdout, "--help", r.stdout)
    r = run([tool, "--version"])
    header = open(os.path.join(TOP, "include", "subdec", "version.h")).read()
    version = ".".join(re.search(r"#define SUBDEC_VERSION_%s (\d+)" % part, header).group(1)
                       for part in ("MAJOR", "MINOR", "PATCH"))
    check(r.returncode == 0 and r.stdout == "subdec %s (libsubdec %s)\n" % (version, version),
          "--version", repr(r.stdout))

    # info --json is read by the very function that reads ffprobe's output.
    two = os.path.join(EXAMPLES, "ts", "dvbsub-two-services.ts")
    files = [two, os.path.join(EXAMPLES, "mkv", "pgs.mks"),
             os.path.join(EXAMPLES, "pgs", "subdec-hd.sup"),
             os.path.join(EXAMPLES, "pgs", "subdec-hd.m2ts"),
             os.path.join(EXAMPLES, "vobsub", "spumux.idx"), os.path.join(EXAMPLES, "mkv", "ass.mks")]
    r = run([tool, "info", "--json"] + files)
    docs = []
    if check(r.returncode == 0, "info --json", r.stderr):
        # One document per input, one after another.
        decoder, at, text = json.JSONDecoder(), 0, r.stdout
        while text[at:].strip():
            while text[at].isspace():
                at += 1
            doc, at = decoder.raw_decode(text, at)
            docs.append(doc)
        check(len(docs) == len(files), "info --json", "%d documents for %d files" %
              (len(docs), len(files)))
    for path, doc in zip(files, docs):
        where = "info --json " + os.path.basename(path)
        ours = probe_streams(doc)
        fake = [(k, v) for st in doc["streams"] for k, v in st.items() if v in ("", None)]
        check(not fake, where, "empty values instead of none: %r" % fake)
        check(all(st["subdec"]["packets"] > 0 for st in doc["streams"]), where, "packets")
        r2 = run([tool, "info", "-of", "json", path])
        check(json.loads(r2.stdout) == doc, where, "-of json differs from --json")
        if not shutil.which("ffprobe"):
            continue
        theirs = probe_streams(json.loads(run(["ffprobe", "-v", "error", "-show_streams", "-of",
                                               "json", path]).stdout))
        # A DVB PID of two services is one stream to ffprobe ("eng,deu"), one
        # per service to subdec: the same index, a language each.
        for st in ours:
            them = [t for t in theirs if t["index"] == st["index"]]
            if not check(len(them) == 1, where, "stream %r unknown to ffprobe" % st["index"]):
                continue
            t = them[0]
            for key in ("codec_name", "codec_long_name", "codec_type", "default", "forced", "id",
                        "width", "height", "start_time"):
                if t[key] is not None and st[key] is not None:
                    check(t[key] == st[key], where, "%s: %r, ffprobe %r" % (key, st[key], t[key]))
                elif key in ("codec_name", "codec_type", "default", "forced"):
                    fail(where, "%s missing" % key)
            check(st["language"] in (t["language"] or "").split(",") or
                  st["language"] is t["language"] is None, where,
                  "language %r, ffprobe %r" % (st["language"], t["language"]))
    if docs:
        dvb = docs[0]["streams"]
        check([s["subdec"]["composition_page"] for s in dvb] == [1, 2] and
              all(s["subdec"]["pid"] == 256 and s["id"] == "0x100" for s in dvb),
              "info --json dvb services", "%r" % dvb)
        check([s["subdec"].get("forced_pictures") for d in docs[1:5] for s in d["streams"]] ==
              [1, 1, 1, 1] and "forced_pictures" not in dvb[0]["subdec"], "forced pictures",
              "%r" % [s["subdec"] for d in docs for s in d["streams"]])
    # Disposition flags from Matroska, set with mkvmerge.
    if shutil.which("mkvmerge"):
        flagged = os.path.join(tmp, "flags.mks")
        subprocess.run(["mkvmerge", "-q", "-o", flagged, "--default-track-flag", "0:0",
                        "--forced-display-flag", "0:1", os.path.join(EXAMPLES, "mkv", "pgs.mks")],
                       check=True)
        s = json.loads(run([tool, "info", "--json", flagged]).stdout)["streams"][0]
        check(s["disposition"] == {"default": 0, "forced": 1}, "disposition mkv", "%r" % s)

    # --lang picks the stream by language, in any of its ISO 639 codes.
    ref = os.path.join(tmp, "by-number")
    run([tool, "decode", two, "--stream", "1", "-o", ref, "-q"])
    for lang in ("deu", "ger", "de", "DEU"):
        out = os.path.join(tmp, "lang-" + lang)
        r = run([tool, "decode", two, "--lang", lang, "-o", out, "-q"])
        if check(r.returncode == 0, "--lang " + lang, r.stderr):
            got = load_events(out)
            check(got["track"]["stream"] == 1 and got["track"]["language"] == "deu" and
                  [e["pictures"] for e in got["events"]] == [e["pictures"] for e in events_of(ref)],
                  "--lang " + lang, "stream %r" % got["track"])
    r = run([tool, "decode", two, "--lang", "fra", "-o", os.path.join(tmp, "x")])
    check(r.returncode == 1 and "fra" in r.stderr and "eng, deu" in r.stderr, "--lang missing",
          r.stderr)

    # --start/--end on the PGS example: display sets at 1, 3 (clear), 4, 6
    # (clear), 7 and 9 (clear) seconds; each lasts until the next.
    sup = os.path.join(EXAMPLES, "pgs", "subdec-hd.sup")
    for start, end, numbers in ((None, None, [1, 2, 3, 4, 5, 6]), ("4", None, [3, 4, 5, 6]),
                                ("3.5", None, [2, 3, 4, 5, 6]), (None, "7", [1, 2, 3, 4]),
                                ("0:03", "0:00:06.500", [2, 3, 4]), ("100", None, []),
                                # SubRip's comma, units as ffmpeg users write them
                                ("00:00:03,500", None, [2, 3, 4, 5, 6]), ("3500ms", None,
                                                                          [2, 3, 4, 5, 6]),
                                ("3.5s", "0.1min", [2, 3]), ("1h", None, [])):
        args = ([] if start is None else ["--start", start]) + ([] if end is None else
                                                                 ["--end", end])
        out = os.path.join(tmp, "range-%s-%s" % (start, end))
        r = run([tool, "decode", sup, "-o", out, "-q"] + args)
        where = "range %r" % args
        if not numbers:
            check(r.returncode == 1 and "no event left" in r.stderr, where, r.stderr)
            continue
        if check(r.returncode == 0, where, r.stderr):
            got = events_of(out)
            check([e["number"] for e in got] == numbers, where,
                  "events %r" % [e["number"] for e in got])
            check(all(e["start_ms"] in (1000, 3000, 4000, 6000, 7000, 9000) for e in got), where,
                  "times moved")
            pngs = sorted(n for n in os.listdir(out) if n.endswith(".png") and "thumb" not in n)
            check(pngs == ["event-%05d.png" % e["number"] for e in got if e["pictures"]], where,
                  "PNG files %r" % pngs)

    # --forced-only: the third picture of the examples is the forced one.
    for rel in ("pgs/subdec-hd.sup", "vobsub/spumux.idx", "mkv/pgs.mks"):
        out = os.path.join(tmp, "forced-" + rel.replace("/", "-"))
        r = run([tool, "decode", os.path.join(EXAMPLES, rel), "--forced-only", "-o", out, "-q"])
        everything = os.path.join(tmp, "all-" + rel.replace("/", "-"))
        run([tool, "decode", os.path.join(EXAMPLES, rel), "-o", everything, "-q"])
        third = [e for e in events_of(everything) if e["pictures"]][2]
        if check(r.returncode == 0, "--forced-only " + rel, r.stderr):
            shown = [e for e in events_of(out) if e["pictures"]]
            check(len(shown) == 1 and shown[0]["number"] == third["number"] and
                  all(p["forced"] for p in shown[0]["pictures"]), "--forced-only " + rel,
                  "%r" % [(e["number"], e["start_ms"]) for e in shown])
    # Two objects per display set, one forced: the event keeps that one only,
    # and a set with no forced object is dropped with the clearing set after it.
    two = os.path.join(EXAMPLES, "pgs", "two-objects.sup")
    if os.path.exists(two):
        out = os.path.join(tmp, "forced-two")
        r = run([tool, "decode", two, "--forced-only", "-o", out, "-q"])
        if check(r.returncode == 0, "--forced-only two objects", r.stderr):
            everything = os.path.join(tmp, "all-two")
            run([tool, "decode", two, "-o", everything, "-q"])
            want = [(e["number"], [p["id"] for p in e["pictures"] if p["forced"]])
                    for e in events_of(everything) if any(p["forced"] for p in e["pictures"])]
            got = [(e["number"], [p["id"] for p in e["pictures"]]) for e in events_of(out)]
            check(got == want and all(p["forced"] for e in events_of(out) for p in e["pictures"]),
                  "--forced-only two objects", "kept %r, expected %r" % (got, want))
    r = run([tool, "decode", os.path.join(EXAMPLES, "ts", "dvbsub-ffmpeg.ts"), "--forced-only",
             "-o", os.path.join(tmp, "forced-dvb")])
    check(r.returncode == 1 and "forced" in last_line(r), "--forced-only on DVB", r.stderr)

    # Standard input gives what the file gives.
    for rel in ("pgs/subdec-hd.sup", "ts/dvbsub-ffmpeg.ts", "mkv/ass.mks"):
        path = os.path.join(EXAMPLES, rel)
        a, b = os.path.join(tmp, "file-" + rel[:3]), os.path.join(tmp, "pipe-" + rel[:3])
        run([tool, "decode", path, "-o", a, "-q"])
        with open(path, "rb") as f:
            r = subprocess.run([tool, "decode", "-", "-o", b, "-q"], stdin=f, capture_output=True)
        if check(r.returncode == 0, "stdin " + rel, r.stderr.decode(errors="replace")):
            strip = lambda evs: [dict(e, log=None) for e in evs]
            check(strip(events_of(a)) == strip(events_of(b)), "stdin " + rel, "events differ")
    with open(os.path.join(EXAMPLES, "ts", "dvbsub-two-services.ts"), "rb") as f:
        r = subprocess.run([tool, "info", "-"], stdin=f, capture_output=True, text=True)
    check(r.returncode == 0 and r.stdout.count("stream ") == 2, "info -", r.stdout + r.stderr)


def check_install(tool, tmp, build):
    prefix = os.path.join(tmp, "prefix")
    r = run(["cmake", "--install", build, "--prefix", prefix])
    if not check(r.returncode == 0, "cmake --install", r.stderr):
        return
    installed = os.path.join(prefix, "bin", "subdec")
    man = os.path.join(prefix, "share", "man", "man1", "subdec.1")
    completion = os.path.join(prefix, "share", "bash-completion", "completions", "subdec")
    for path in (installed, man, completion):
        check(os.path.exists(path), "install", "%s missing" % path)
    if not os.path.exists(installed):
        return
    # It runs from the prefix alone (its run path finds the installed library).
    env = dict(os.environ)
    env.pop("LD_LIBRARY_PATH", None)
    r = run([installed, "--version"], env=env)
    check(r.returncode == 0 and r.stdout.startswith("subdec "), "installed --version",
          r.stdout + r.stderr)
    ldd = run(["ldd", installed]).stdout
    check(os.path.join(prefix, "lib") in ldd or "=> not found" not in ldd, "installed run path",
          ldd)
    out = os.path.join(tmp, "installed-out")
    r = run([installed, "decode", os.path.join(EXAMPLES, "pgs", "subdec-hd.sup"), "-o", out,
             "-q"], env=env)
    check(r.returncode == 0 and len(events_of(out)) == 6, "installed decode", r.stderr)

    # The man page and --help come from one table: the same options.
    page = open(man).read() if os.path.exists(man) else ""
    roff = page.replace("\\-", "-")
    for command in ("info", "decode"):
        help_text = run([tool, command, "--help"]).stdout
        options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]+|-[a-zA-Z])\b", help_text))
        missing = [o for o in options if o not in roff]
        check(not missing, "man page " + command, "not in the man page: %r" % missing)
    if shutil.which("groff"):
        r = run(["groff", "-man", "-Tascii", "-ww", man])
        plain = re.sub(".\b", "", r.stdout)  # no overstruck bold
        check(r.returncode == 0 and not r.stderr.strip() and "--forced-only" in plain,
              "man page renders", r.stderr[:300])
    if os.path.exists(completion):
        script = ("source %s; COMP_WORDS=(subdec decode x --fo); COMP_CWORD=3; _subdec; "
                  "echo \"${COMPREPLY[@]}\"; COMP_WORDS=(subdec i); COMP_CWORD=1; _subdec; "
                  "echo \"${COMPREPLY[@]}\"" % completion)
        r = run(["bash", "-c", script])
        check(r.stdout.split("\n")[:2] == ["--force --forced-only", "info"], "bash completion",
              repr(r.stdout) + r.stderr)
        # A path after every option that takes one, in every command.
        os.makedirs(os.path.join(tmp, "pick", "folder-x"))
        open(os.path.join(tmp, "pick", "file-x.sup"), "w").write("")
        taking = 0
        for command in ("info", "decode", "convert", "ocr"):
            help_text = run([tool, command, "--help"]).stdout
            for names, arg in re.findall(r"^  ((?:-[\w-]+, )*-[\w-]+) (DIR|FILE)\b", help_text,
                                         re.M):
                for name in names.split(", "):
                    taking += 1
                    script = ("source %s; cd %s; COMP_WORDS=(subdec %s x %s ''); COMP_CWORD=4; "
                              "_subdec; echo \"${COMPREPLY[@]}\"" %
                              (completion, os.path.join(tmp, "pick"), command, name))
                    offered = run(["bash", "-c", script]).stdout.split()
                    want = "folder-x" if arg == "DIR" else "file-x.sup"
                    check(want in offered, "completion %s %s" % (command, name),
                          "offers %r" % offered)
        check(taking >= 6, "completion", "only %d options take a path" % taking)
    # The man page has the sections people look for.
    for section in ("EXIT STATUS", "ENVIRONMENT", "EXAMPLES"):
        check(".SH " + section in page, "man page", "no %s section" % section)
    check("SUBDEC_LOG_LEVEL" in page and "130" in page, "man page", "environment or status")


# ------------------------------------------------------------------ srt
ASS_HEAD = """[Script Info]
ScriptType: v4.00+
PlayResX: 384
PlayResY: 288

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
"""

# ASS text, the SubRip text expected, and whether ffmpeg writes the same.
SRT_CASES = [
    (r"{\i1}italic{\i0} plain", "<i>italic</i> plain", True),
    (r"{\b1}bold{\b0} and {\u1}under{\u0}", "<b>bold</b> and <u>under</u>", True),
    (r"if a < b and c > d", "if a < b and c > d", True),
    (r"<i>html</i> kept", "<i>html</i> kept", True),
    (r"two\Nlines", "two\nlines", False),  # ffmpeg breaks lines with CR LF
    (r"soft\nbreak", "soft\nbreak", False),
    (r"{\i1}never closed", "<i>never closed</i>", True),
    (r"{\pos(10,10)\b1}placed{\b0} text", "<b>placed</b> text", True),
    (r"{\b1\i1}both{\b0} tail", "<b><i>both</i></b><i> tail</i>", False),  # ffmpeg drops the italic
    (r"a{\i1}b{\r}c", "a<i>b</i>c", True),
    (r"{\i1}{\i1}d{\i0}{\i0} e", "<i>d</i> e", False),  # ffmpeg nests <i> twice
    (r"{\bord2\shad1\blur3}no style", "no style", True),
    (r"{\b700}weight{\b400} normal", "<b>weight</b> normal", False),
    (r"{\s1}strike{\s0}", "<s>strike</s>", True),
    (r"{comment}shown", "shown", False),  # ffmpeg keeps the comment
    (r"{unclosed", "{unclosed", True),
    (r"back\\slash", r"back\\slash", True),
    (r"a\\Nb", "a\\\nb", False),  # a backslash, then the line break
    (r"hard\hspace", "hard\u00a0space", False),  # ffmpeg keeps \h as it is
    (r"{\i1}a\N{\i0}b", "<i>a\n</i>b", False),
]


def srt_cues(text):
    cues = []
    for block in text.replace("\r\n", "\n").strip("\n").split("\n\n"):
        lines = block.split("\n")
        cues.append("\n".join(lines[2:]))
    return cues


def check_srt(tool, tmp):
    script = ASS_HEAD + "".join(
        "Dialogue: 0,0:00:%02d.00,0:00:%02d.50,Default,,0,0,0,,%s\n" % (i + 1, i + 1, text)
        for i, (text, _, _) in enumerate(SRT_CASES))
    path = os.path.join(tmp, "tags.ass")
    open(path, "w", encoding="utf-8").write(script)
    out = os.path.join(tmp, "srt")
    r = run([tool, "decode", path, "-o", out, "-q"])
    if not check(r.returncode == 0, "srt", r.stderr):
        return
    text = open(os.path.join(out, "subtitles.srt"), encoding="utf-8").read()
    got = srt_cues(text)
    check(len(got) == len(SRT_CASES), "srt", "%d cues for %d lines" % (len(got), len(SRT_CASES)))
    for (ass, want, _), cue in zip(SRT_CASES, got):
        check(cue == want, "srt %r" % ass, "got %r, expected %r" % (cue, want))
    stamps = re.findall(r"^(\d\d:\d\d:\d\d,\d\d\d) --> (\d\d:\d\d:\d\d,\d\d\d)$", text, re.M)
    check(stamps[:2] == [("00:00:01,000", "00:00:01,500"), ("00:00:02,000", "00:00:02,500")],
          "srt times", "%r" % stamps[:2])
    if shutil.which("ffmpeg"):
        ref = os.path.join(tmp, "ffmpeg.srt")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", path, ref], check=True)
        theirs = srt_cues(open(ref, encoding="utf-8").read())
        for (ass, want, same), cue in zip(SRT_CASES, theirs):
            if same:
                check(cue == want, "srt as ffmpeg %r" % ass, "ffmpeg writes %r" % cue)
    else:
        print("ffmpeg absent: not compared with ffmpeg's .srt")


# ------------------------------------------------------------------ colour
# Y'CbCr entries at the corners: black and white of both ranges, the
# extremes of Cb and Cr, and BT.601's primaries.
CORNERS = [(16, 128, 128), (235, 128, 128), (0, 128, 128), (255, 128, 128), (128, 255, 128),
           (128, 0, 128), (128, 128, 255), (128, 128, 0), (81, 240, 90), (145, 34, 54),
           (41, 110, 240), (255, 255, 255)]
KRKB = {"bt601": (0.299, 0.114), "bt709": (0.2126, 0.0722), "bt2020": (0.2627, 0.0593)}


def standard_rgb(y, cb, cr, matrix, full):
    """Y'CbCr to 8-bit RGB by the formulas of the ITU-R recommendations."""
    kr, kb = KRKB[matrix]
    if full:
        yy, pb, pr = y / 255.0, (cb - 128) / 255.0, (cr - 128) / 255.0
    else:
        yy, pb, pr = (y - 16) / 219.0, (cb - 128) / 224.0, (cr - 128) / 224.0
    r = yy + 2 * (1 - kr) * pr
    b = yy + 2 * (1 - kb) * pb
    g = (yy - kr * r - kb * b) / (1 - kr - kb)
    return tuple(max(0, min(255, int(round(v * 255)))) for v in (r, g, b))


# Colours well inside the gamut of every matrix and range: they survive a
# way to RGB and back.
INSIDE = [(16, 128, 128), (235, 128, 128), (128, 128, 128), (100, 140, 120), (150, 110, 135),
          (60, 120, 150), (200, 135, 125)]


def corner_sup(path, width, height, entries=None, rate=0x10, cut=0):
    """One display set showing every entry (the corners by default) as a 4x2
    block of an object (frame rate code @p rate: 0x10 is 23.976), then a
    clearing one. @p cut drops that many bytes from the end of the object's
    data, its declared length kept (data cut short by the end segment)."""
    sys.path.insert(0, HERE)
    from make_pgs import rle_line, segment  # noqa: E402
    import struct
    entries = entries or CORNERS
    n = len(entries)
    w, h = 4 * n, 2
    line = [1 + i // 4 for i in range(w)]
    rle = b"".join(rle_line(line) for _ in range(h))
    out = bytearray()
    pcs = struct.pack(">HHBHBBBB", width, height, rate, 0, 0x80, 0, 0, 1)
    pcs += struct.pack(">HBBHH", 0, 0, 0, 10, 10)
    out += segment(90000, 0x16, pcs)
    out += segment(90000, 0x17, struct.pack(">BBHHHH", 1, 0, 10, 10, w, h))
    pds = bytearray(b"\x00\x00")
    for i, (y, cb, cr) in enumerate(entries):
        pds += bytes([i + 1, y, cr, cb, 255])
    out += segment(90000, 0x14, bytes(pds))
    data = struct.pack(">I", len(rle) + 4)[1:] + struct.pack(">HH", w, h) + rle
    out += segment(90000, 0x15, struct.pack(">HBB", 0, 0, 0xC0) + data[:len(data) - cut])
    out += segment(90000, 0x80, b"")
    out += segment(180000, 0x16, struct.pack(">HHBHBBBB", width, height, rate, 1, 0, 0, 0, 0))
    out += segment(180000, 0x17, struct.pack(">BBHHHH", 1, 0, 10, 10, w, h))
    out += segment(180000, 0x80, b"")
    with open(path, "wb") as f:
        f.write(out)


def corner_colours(folder):
    """The RGB of each corner entry's block in the one picture of the output."""
    ev = [e for e in events_of(folder) if e["pictures"]][0]
    _, _, rows = read_png(os.path.join(folder, ev["pictures"][0]["file"]))
    return [tuple(rows[0][16 * i:16 * i + 3]) for i in range(len(CORNERS))], ev


def pds_entries(path):
    """Every (Y, Cr, Cb, alpha) of the palette segments of a .sup, alpha 0 left out."""
    with open(path, "rb") as f:
        data = f.read()
    at, seen = 0, set()
    while at + 13 <= len(data) and data[at:at + 2] == b"PG":
        kind, size = data[at + 10], int.from_bytes(data[at + 11:at + 13], "big")
        body = data[at + 13:at + 13 + size]
        if kind == 0x14:
            for k in range(2, len(body) - 4, 5):
                if body[k + 4]:
                    seen.add(tuple(body[k + 1:k + 5]))
        at += 13 + size
    return seen


def dvb_clut_entries(ts):
    """(Y, Cr, Cb, T) of every entry of the CLUT definition segments of a
    DVB subtitle stream (both entry forms, the 2-bit-field one scaled up)."""
    sys.path.insert(0, HERE)
    from make_dvb_services import read_pes  # noqa: E402
    found = set()
    for _, data in read_pes(ts):
        at = 0
        while at + 6 <= len(data) and data[at] == 0x0F:
            kind, length = data[at + 1], int.from_bytes(data[at + 4:at + 6], "big")
            body = data[at + 6:at + 6 + length]
            k = 2
            while kind == 0x12 and k + 2 <= len(body):
                if body[k + 1] & 1:
                    found.add(tuple(body[k + 2:k + 6]))
                    k += 6
                else:
                    v = int.from_bytes(body[k + 2:k + 4], "big")
                    found.add(((v >> 10) << 2, (v >> 6 & 15) << 4, (v >> 2 & 15) << 4,
                               (v & 3) << 6))
                    k += 4
            at += 6 + length
    return found


def check_colour(tool, tmp):
    # Each choice against the formulas, on an SD and an HD canvas (automatic
    # picks by the height).
    cases = [(720, 576, [], "bt601", False), (1920, 1080, [], "bt709", False),
             (1920, 1080, ["--matrix", "auto", "--range", "limited"], "bt709", False),
             (1920, 1080, ["--matrix", "bt601"], "bt601", False),
             (720, 576, ["--matrix", "bt709"], "bt709", False),
             (720, 576, ["--matrix", "bt2020"], "bt2020", False),
             (3840, 2160, ["--matrix", "bt2020", "--range", "full"], "bt2020", True),
             (720, 576, ["--range", "full"], "bt601", True),
             (1920, 1080, ["--matrix=smpte170m", "--range=pc"], "bt601", True)]
    for width, height, extra, matrix, full in cases:
        where = "%dx%d %s" % (width, height, " ".join(extra) or "default")
        sup = os.path.join(tmp, "corners-%d.sup" % height)
        if not os.path.exists(sup):
            corner_sup(sup, width, height)
        out = os.path.join(tmp, "c")
        r = run([tool, "decode", sup, "-o", out, "-y", "-q"] + extra)
        if not check(r.returncode == 0, where, "exit %d, %r" % (r.returncode, r.stderr)):
            continue
        got, ev = corner_colours(out)
        check(ev.get("colour_space") == {"matrix": matrix, "range": "full" if full else "limited"},
              where, "colour_space %r" % ev.get("colour_space"))
        check(ev["pictures"][0]["canvas"] == {"width": width, "height": height}, where,
              "canvas %r" % ev["pictures"][0]["canvas"])
        for (y, cb, cr), rgb in zip(CORNERS, got):
            want = standard_rgb(y, cb, cr, matrix, full)
            check(max(abs(a - b) for a, b in zip(rgb, want)) <= 1, where,
                  "Y'CbCr %d,%d,%d gives %r, the formula %r" % (y, cb, cr, rgb, want))
        # The clearing event shows no picture and names no colour space.
        clears = [e for e in events_of(out) if not e["pictures"]]
        check(clears and all("colour_space" not in e for e in clears), where,
              "clearing events %r" % clears)

    # The choice changes the colours of real pictures, and every event that
    # shows one names it.
    hd = os.path.join(EXAMPLES, "pgs", "subdec-hd.sup")
    outs = {}
    for name, extra in (("auto", []), ("bt2020", ["--matrix", "bt2020", "--range", "full"])):
        out = outs[name] = os.path.join(tmp, "hd-" + name)
        r = run([tool, "decode", hd, "-o", out, "-q"] + extra)
        check(r.returncode == 0, "subdec-hd " + name, "exit %d, %r" % (r.returncode, r.stderr))
    if all(os.path.exists(os.path.join(o, "events.json")) for o in outs.values()):
        shown = [e for e in events_of(outs["bt2020"]) if e["pictures"]]
        check(shown and all(e["colour_space"] == {"matrix": "bt2020", "range": "full"}
                            for e in shown), "subdec-hd bt2020", "colour_space per event")
        check(picture_colours(outs["auto"]) != picture_colours(outs["bt2020"]), "subdec-hd",
              "--matrix bt2020 --range full drew the same colours as auto")
    # DVB: every visible pixel is the conversion of one of the stream's CLUT
    # entries by the formulas of the matrix and range chosen (BT.601,
    # limited by default), and every page names them.
    dvb = os.path.join(EXAMPLES, "dvb", "dvbsub.ts")
    entries = dvb_clut_entries(dvb)
    check(len(entries) >= 4, "dvb", "%d CLUT entries read from the stream" % len(entries))
    for extra, matrix, full in (([], "bt601", False), (["--matrix", "bt709", "--range", "full"],
                                                       "bt709", True),
                                (["--matrix", "bt2020"], "bt2020", False)):
        where = "dvb " + (" ".join(extra) or "default")
        out = os.path.join(tmp, "dvb")
        r = run([tool, "decode", dvb, "-o", out, "-q", "-y"] + extra)
        if not check(r.returncode == 0, where, "exit %d, %r" % (r.returncode, r.stderr)):
            continue
        shown = [e for e in events_of(out) if e["pictures"]]
        want_cs = {"matrix": matrix, "range": "full" if full else "limited"}
        check(shown and all(e["colour_space"] == want_cs for e in shown), where,
              "colour_space %r" % [e.get("colour_space") for e in shown])
        allowed = [(standard_rgb(y, cb, cr, matrix, full), 255 - t)
                   for y, cr, cb, t in entries if y != 0]
        strays = set()
        for ev in shown:
            for p in ev["pictures"]:
                _, _, rows = read_png(os.path.join(out, p["file"]))
                for row in rows:
                    for x in range(0, len(row), 4):
                        px = tuple(row[x:x + 3])
                        if row[x + 3] and not any(
                                a == row[x + 3] and max(abs(u - v) for u, v in zip(px, rgb)) <= 1
                                for rgb, a in allowed):
                            strays.add(px + (row[x + 3],))
        check(not strays, where, "pixels no CLUT entry converts to: %r" % sorted(strays)[:5])

    # convert reads with the choice and writes the .sup back through it: the
    # palette bytes are the source's.
    sup = os.path.join(tmp, "inside.sup")
    corner_sup(sup, 3840, 2160, INSIDE)
    back = os.path.join(tmp, "back.sup")
    r = run([tool, "convert", sup, "-o", back, "-q", "--matrix", "bt2020", "--range", "full"])
    if check(r.returncode == 0, "convert --matrix", "exit %d, %r" % (r.returncode, r.stderr)):
        check(pds_entries(back) == pds_entries(sup), "convert --matrix bt2020 --range full",
              "palette %r, the source's %r" % (sorted(pds_entries(back) - pds_entries(sup)),
                                               sorted(pds_entries(sup) - pds_entries(back))))

    # Where the colours are not Y'CbCr, or the entry point has no choice:
    # exit 1, one line naming the options, no output.
    refused = [
        ("decode", os.path.join(EXAMPLES, "mkv", "vobsub-spumux.mks"), ["--matrix", "bt709"],
         "RGB"),
        ("decode", os.path.join(EXAMPLES, "ass", "dialogue.ass"), ["--range", "full"], "RGB"),
        ("decode", hd, ["--legacy", "--matrix", "bt709"], "first-generation"),
        ("convert", os.path.join(EXAMPLES, "mkv", "vobsub-spumux.mks"), ["--range", "full"],
         "RGB"),
        ("ocr", os.path.join(EXAMPLES, "mkv", "vobsub-spumux.mks"), ["--matrix", "bt601"],
         "RGB"),
        ("convert", hd, ["--legacy", "--range", "limited"], "first-generation"),
    ]
    for command, src, extra, needle in refused:
        where = "%s %s %s" % (command, os.path.basename(src), " ".join(extra))
        target = os.path.join(tmp, "refused" + (".sup" if command == "convert" else
                                                ".srt" if command == "ocr" else ""))
        r = run([tool, command, src, "-o", target] + extra)
        check(r.returncode == 1 and needle in last_line(r) and "--matrix" in last_line(r) and
              not os.path.exists(target), where, "exit %d, %r" % (r.returncode, r.stderr))
    # A value that is none of the names: bad usage, before any work.
    for command, extra in (("decode", ["--matrix", "709"]), ("decode", ["--range", "studio"]),
                           ("convert", ["--matrix", "BT.2020"]), ("ocr", ["--range", "0"])):
        target = os.path.join(tmp, "bad" + (".sup" if command == "convert" else
                                            ".srt" if command == "ocr" else ""))
        r = run([tool, command, hd, "-o", target] + extra)
        check(r.returncode == 2 and extra[0] in r.stderr and repr(extra[1])[1:-1] in r.stderr and
              not os.path.exists(target), "%s %s" % (command, " ".join(extra)),
              "exit %d, %r" % (r.returncode, r.stderr))


# ------------------------------------------------------------------ damage
def check_damage(tool, tmp):
    """What the records say of damage, canvas and frame rate, in events.json,
    the warning summary and the exit status."""
    # PGS: an object whose data the end segment cuts short is shown up to the
    # fault, its picture and event marked damaged; the frame rate is the
    # video descriptor's.
    for rate, want in ((0x10, {"num": 24000, "den": 1001}), (0x30, {"num": 25, "den": 1}),
                       (0x70, {"num": 60000, "den": 1001})):
        for cut in (0, 10):
            where = "pgs rate 0x%02x cut %d" % (rate, cut)
            sup = os.path.join(tmp, "pgs-%d-%d.sup" % (rate, cut))
            corner_sup(sup, 1920, 1080, INSIDE, rate=rate, cut=cut)
            out = os.path.join(tmp, "pgs")
            r = run([tool, "decode", sup, "-o", out, "-y"])
            if not check(r.returncode == 0, where, "exit %d, %r" % (r.returncode, r.stderr)):
                continue
            doc = load_events(out)
            shown = [e for e in doc["events"] if e["pictures"]]
            if not check(len(shown) == 1, where, "%d events with pictures" % len(shown)):
                continue
            ev = shown[0]
            check(ev.get("frame_rate") == want, where, "frame_rate %r" % ev.get("frame_rate"))
            check(ev["damaged"] == bool(cut) and ev["pictures"][0]["damaged"] == bool(cut),
                  where, "damaged %r, picture %r" % (ev["damaged"], ev["pictures"][0]["damaged"]))
            check(doc["summary"]["damaged"] == (1 if cut else 0), where,
                  "summary %r" % doc["summary"])
            counted = re.search(r"warning: 1 of \d+ events damaged", r.stderr) is not None
            check(counted == bool(cut), where, "warning summary %r" % r.stderr)
    # convert writes BDN at the stream's own rate (25 on a 1080-line canvas,
    # whose guess would be 23.976).
    xml = os.path.join(tmp, "rate.xml")
    r = run([tool, "convert", os.path.join(tmp, "pgs-48-0.sup"), "-o", xml, "-q"])
    if check(r.returncode == 0, "convert .xml rate", "exit %d, %r" % (r.returncode, r.stderr)):
        with open(xml, encoding="utf-8") as f:
            text = f.read()
        check('FrameRate="25"' in text, "convert .xml rate", re.findall(r"<Format[^>]*>", text))
    # A code the frame rate table does not have: no frame_rate at all.
    sup = os.path.join(tmp, "pgs-unknown-rate.sup")
    corner_sup(sup, 1920, 1080, INSIDE, rate=0xF0)
    out = os.path.join(tmp, "pgs")
    r = run([tool, "decode", sup, "-o", out, "-y", "-q"])
    if check(r.returncode == 0, "pgs rate 0xf0", "exit %d" % r.returncode):
        check(all("frame_rate" not in e for e in events_of(out)), "pgs rate 0xf0",
              "a frame rate for an unknown code")

    # DVD: a unit with a command the format does not define is shown and
    # marked damaged, in its picture, its event and the warning's count.
    base = os.path.join(tmp, "dvd-unknown")
    subprocess.run([sys.executable, os.path.join(HERE, "make_vobsub.py"), base, "3",
                    "--unknown-command"], check=True)
    out = os.path.join(tmp, "dvd")
    r = run([tool, "decode", base + ".idx", "-o", out, "-y"])
    if check(r.returncode == 0, "dvd damaged", "exit %d, %r" % (r.returncode, r.stderr)):
        shown = [e for e in events_of(out) if e["pictures"]]
        check(len(shown) == 3 and all(e["damaged"] and e["pictures"][0]["damaged"]
                                      for e in shown), "dvd damaged",
              "%r" % [(e["damaged"], e["pictures"][0]["damaged"]) for e in shown])
        check(re.search(r"warning: 3 of \d+ events damaged", r.stderr) is not None,
              "dvd damaged", "warning summary %r" % r.stderr)

    # DVB: an object whose first data type is reserved is marked damaged.
    dvb = os.path.join(EXAMPLES, "dvb", "dvbsub.ts")
    with open(dvb, "rb") as f:
        data = bytearray(f.read())
    at = 0
    while True:
        at = data.find(b"\x0f\x13", at + 1)
        if at < 0 or at % 188 + 13 < 188:
            break
    if check(at >= 0, "dvb damaged", "no object segment found in " + dvb):
        data[at + 13] = 0x05  # the top field's first data type: a reserved one
        broken = os.path.join(tmp, "dvb-damaged.ts")
        with open(broken, "wb") as f:
            f.write(bytes(data))
        out = os.path.join(tmp, "dvb")
        r = run([tool, "decode", broken, "-o", out, "-y"])
        if check(r.returncode == 0, "dvb damaged", "exit %d, %r" % (r.returncode, r.stderr)):
            doc = load_events(out)
            damaged = [e for e in doc["events"] if e["damaged"]]
            check(len(damaged) == 1 and damaged[0]["log"], "dvb damaged",
                  "damaged events %r" % [(e["number"], e["log"]) for e in damaged])
            check(doc["summary"]["damaged"] == len(damaged) and
                  re.search(r"warning: 1 of \d+ events damaged", r.stderr) is not None,
                  "dvb damaged", "summary %r, stderr %r" % (doc["summary"], r.stderr))

    # DVD: the canvas is the .idx size: line, else the decoder's default for
    # the stream (720x576 for areas that fit it).
    for size, args, want in (("720x480", [], (720, 480)), ("720x576", [], (720, 576)),
                             ("1920x1080", [], (1920, 1080))):
        base = os.path.join(tmp, "dvd-" + size)
        subprocess.run([sys.executable, os.path.join(HERE, "make_vobsub.py"), base, "2",
                        "--size=" + size], check=True)
        out = os.path.join(tmp, "dvd")
        r = run([tool, "decode", base + ".idx", "-o", out, "-y", "-q"] + args)
        if check(r.returncode == 0, "dvd " + size, "exit %d, %r" % (r.returncode, r.stderr)):
            canvases = {(p["canvas"]["width"], p["canvas"]["height"])
                        for e in events_of(out) for p in e["pictures"]}
            check(canvases == {want}, "dvd " + size, "canvases %r" % canvases)
    # A program stream has no size: line: its video tells NTSC from PAL (the
    # disc's 720-wide display whatever the video's width); video of another
    # height says nothing, and the decoder's default holds.
    if shutil.which("ffmpeg"):
        for video, want in (("720x480", (720, 480)), ("352x240", (720, 480)),
                            ("1280x720", (720, 576))):
            where = "dvd .vob beside %s video" % video
            vob = os.path.join(tmp, "dvd-%s.vob" % video)
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=black:s=%s:d=6:r=30000/1001" % video, "-i",
                            os.path.join(tmp, "dvd-720x480.idx"), "-map", "0:v", "-map", "1:s",
                            "-c:v", "mpeg2video", "-c:s", "copy", "-f", "vob", vob], check=True)
            r = run([tool, "decode", vob, "-o", out, "-y", "-q"])
            if check(r.returncode == 0, where, "exit %d, %r" % (r.returncode, r.stderr)):
                canvases = {(p["canvas"]["width"], p["canvas"]["height"])
                            for e in events_of(out) for p in e["pictures"]}
                check(canvases == {want}, where, "canvases %r" % canvases)
    else:
        print("ffmpeg absent: no program stream made")
    # Without its .idx (from standard input) the decoder's default holds.
    with open(os.path.join(tmp, "dvd-720x480.sub"), "rb") as f:
        r = run([tool, "decode", "-", "-o", out, "-y", "-q"], stdin=f)
    if check(r.returncode == 0, "dvd stdin", "exit %d, %r" % (r.returncode, r.stderr)):
        canvases = {(p["canvas"]["width"], p["canvas"]["height"])
                    for e in events_of(out) for p in e["pictures"]}
        check(canvases == {(720, 576)}, "dvd stdin", "canvases %r" % canvases)


# ------------------------------------------------------------------ bare PES
def pictures_of(folder):
    doc = load_events(folder)
    return [(e["start_ms"], [(p["x"], p["y"], p["width"], p["height"],
                              open(os.path.join(folder, p["file"]), "rb").read())
                             for p in e["pictures"]]) for e in doc["events"]]


def check_pes(tool, tmp):
    """A bare PES file decodes as the TS it was cut from: the same events at
    the same times with the same pictures, padding packets before it and
    between packets skipped."""
    ts_path = os.path.join(EXAMPLES, "ts", "dvbsub-ffmpeg.ts")
    packets = [u for units in pes_units(open(ts_path, "rb").read()).values() for u in units]
    if not check(len(packets) > 2, "pes", "%d PES packets in %s" % (len(packets), ts_path)):
        return 1
    padding = b"\x00\x00\x01\xbe\x00\x01\xff"
    pes_path = os.path.join(tmp, "dvbsub.pes")
    with open(pes_path, "wb") as f:
        f.write(padding * 2 + padding.join(packets))
    bare_path = os.path.join(tmp, "bare.pes")  # the first packet at byte 0
    with open(bare_path, "wb") as f:
        f.write(b"".join(packets))
    want_out = os.path.join(tmp, "ts")
    r = run([tool, "decode", ts_path, "-o", want_out, "-y"])
    if not check(r.returncode == 0, "pes", "the TS: exit %d, %r" % (r.returncode, r.stderr)):
        return 1
    want = pictures_of(want_out)
    check(len(want) > 1 and any(p for _, p in want), "pes", "the TS shows nothing: %r" % want)
    # From the file and through standard input (which cannot seek: what was
    # read to recognise the PES stream is not lost).
    for where, args, stdin in (("pes file", [pes_path], None), ("pes stdin", ["-"], pes_path),
                               ("bare file", [bare_path], None), ("bare stdin", ["-"], bare_path)):
        out = os.path.join(tmp, where.replace(" ", "_"))
        with open(stdin, "rb") if stdin else open(os.devnull, "rb") as feed:
            r = subprocess.run([tool, "decode"] + args + ["-o", out, "-y"], stdin=feed,
                               capture_output=True, text=True, timeout=60)
        if not check(r.returncode == 0, where, "exit %d, %r" % (r.returncode, r.stderr)):
            continue
        got = pictures_of(out)
        check(got == want, where, "%d events, %d from the TS; first differing %r" % (
            len(got), len(want), next(((g[0], w[0]) for g, w in zip(got, want) if g != w), None)))
    # The packet count and times reach info as for the TS.
    r = run([tool, "info", pes_path])
    check(r.returncode == 0 and "dvb_subtitle" in r.stdout and
          ("packets %d" % len(packets)) in r.stdout, "pes info", r.stdout + r.stderr)


def main():
    global EXAMPLES
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    name, tool, EXAMPLES = sys.argv[1:4]
    build = sys.argv[4] if len(sys.argv) == 5 else None
    checks = {"idx_pair": check_idx_pair, "palette": check_palette, "output_folder": check_output_folder,
              "streaming": check_streaming, "progress": check_progress,
              "exit_codes": check_exit_codes, "logs": check_logs, "srt": check_srt,
              "colour": check_colour, "damage": check_damage, "pes": check_pes,
              "options": lambda t, d: check_options(t, d, build),
              "install": lambda t, d: check_install(t, d, build)}
    if name not in checks:
        sys.exit(__doc__)
    tmp = tempfile.mkdtemp(prefix="subdec-%s-" % name)
    try:
        status = checks[name](os.path.abspath(tool), tmp) or 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return outcome(status)


if __name__ == "__main__":
    sys.exit(main())
