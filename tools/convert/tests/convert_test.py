#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""End-to-end checks of `subdec convert` and `subdec ocr` (stdlib only).

  convert_test.py roundtrip TOOL ROUNDTRIP DIR...   every bitmap file of the
      folders into .sup, .idx and .xml, each read back by subdec_roundtrip
      (library and FFmpeg); prints the table, fails on any failed check
  convert_test.py errors TOOL EXAMPLES_DIR         bad input and output paths
  convert_test.py signals TOOL EXAMPLES_DIR        SIGINT, SIGTERM and SIGHUP
      (and a second one during the clean-up) stop convert, ocr and decode:
      exit 128 + the signal, nothing half-written left, an earlier output kept
  convert_test.py ocr TOOL [TRACKS]                OCR test tracks from known
      text: character error rate per track, italics, line breaks; fails when
      Tesseract or its data is missing
"""
import json
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
FAILURES = []
BITMAP = (".sup", ".idx", ".ts", ".m2ts", ".mks", ".mkv")


def fail(where, message):
    FAILURES.append("%s: %s" % (where, message))
    print("FAIL %s: %s" % (where, message))


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=600, **kw)


def bitmap_files(folder):
    for root, _, names in sorted(os.walk(folder)):
        for name in sorted(names):
            if name.endswith(BITMAP):
                yield os.path.join(root, name)
            elif name.endswith(".sub") and not os.path.exists(os.path.join(root, name[:-4] + ".idx")):
                yield os.path.join(root, name)


def roundtrip(tool, checker, folders):
    print("| file | format | reader | result |\n|---|---|---|---|")
    with tempfile.TemporaryDirectory() as out:
        for folder in folders:
            if not os.path.isdir(folder):
                print("(no %s)" % folder)
                continue
            for path in bitmap_files(folder):
                name = os.path.relpath(path, folder).replace("/", "_")
                for ext in (".sup", ".idx", ".xml"):
                    target = os.path.join(out, name + ext)
                    r = run([tool, "convert", "-q", path, "-o", target])
                    if r.returncode != 0:
                        message = r.stderr.strip().splitlines()[-1] if r.stderr.strip() else ""
                        # Refusals the format demands are results, not faults.
                        if "only text streams" in message or "32-bit clock" in message:
                            print("| %s | %s | - | refused: %s |" % (name, ext, message))
                        else:
                            fail(name + ext, "convert exit %d: %s" % (r.returncode, message))
                        continue
                    r = run([checker, path, target])
                    for line in r.stdout.strip().splitlines():
                        reader, _, result = line.partition(" ")
                        print("| %s | %s | %s | %s |" % (name, ext, reader, result.strip()))
                    if r.returncode != 0:
                        fail(name + ext, "round trip: " + (r.stdout + r.stderr).strip())
                    if ext == ".xml":
                        # BDN as the input: to .sup and back to BDN, the
                        # same pictures at the same times.
                        bdn_sup = target + ".sup"
                        r = run([tool, "convert", "-q", target, "-o", bdn_sup])
                        if r.returncode != 0:
                            if "32-bit clock" in r.stderr:
                                print("| %s | BDN -> .sup | - | refused: %s |" %
                                      (name, r.stderr.strip().splitlines()[-1]))
                            else:
                                fail(name + ".xml.sup", "convert exit %d: %s" %
                                     (r.returncode, r.stderr.strip()))
                            continue
                        back = target[:-4] + "_back.xml"
                        r = run([tool, "convert", "-q", bdn_sup, "-o", back])
                        ok = r.returncode == 0
                        for checked in ((target, bdn_sup), (target, back)):
                            if not ok:
                                break
                            r = run([checker] + list(checked))
                            for line in r.stdout.strip().splitlines():
                                reader, _, result = line.partition(" ")
                                print("| %s | %s | %s | %s |" % (name, "BDN -> " + checked[1][-4:],
                                                                 reader, result.strip()))
                            ok = r.returncode == 0
                        if not ok:
                            fail(name + " BDN", "BDN -> .sup -> BDN: " + (r.stdout + r.stderr).strip())


def errors(tool, examples):
    sup = os.path.join(examples, "pgs", "subdec-hd.sup")
    with tempfile.TemporaryDirectory() as out:
        def expect(name, args, code, text, made=(), **kw):
            r = run([tool] + args, **kw)
            if r.returncode != code or text not in r.stderr:
                fail(name, "exit %d, stderr %r (wanted %d and %r)" % (r.returncode, r.stderr, code,
                                                                     text))
            for m in made:
                if os.path.exists(m):
                    fail(name, "left %s behind" % m)
            left = [f for f in os.listdir(out) if ".part-" in f]
            if left:
                fail(name, "temporary files left: %s" % left)

        target = os.path.join(out, "x.sup")
        expect("unknown extension", ["convert", sup, "-o", os.path.join(out, "x.png")], 2,
               "must end in .sup")
        expect("text track", ["convert", os.path.join(examples, "ass", "dialogue.ass"), "-o",
                              target], 1, "only text streams", [target])
        expect("nothing forced", ["convert", os.path.join(examples, "ts", "dvbsub-ffmpeg.ts"),
                                  "--forced-only", "-o", target], 1, "no pictures", [target])
        expect("outside the range", ["convert", sup, "--start", "100", "-o", target], 1,
               "no pictures", [target])
        expect("missing stream", ["convert", sup, "--stream", "5", "-o", target], 1, "stream 5",
               [target])
        expect("converts", ["convert", "-q", sup, "-o", target], 0, "")
        expect("exists", ["convert", sup, "-o", target], 1, "exists (--force replaces it)")
        expect("force", ["convert", "-q", "--force", sup, "-o", target], 0, "")
        expect("loglevel warning", ["convert", "-loglevel", "warning", "-y", sup, "-o", target],
               0, "")
        expect("loglevel unknown", ["convert", "-loglevel", "loud", "-y", sup, "-o", target], 2,
               "-loglevel takes")
        expect("loglevel against -v", ["ocr", "-v", "-loglevel", "error", sup, "-o",
                                       os.path.join(out, "x.srt")], 2, "disagree")
        pair = os.path.join(out, "pair.idx")
        open(os.path.join(out, "pair.sub"), "w").close()
        expect("half of a pair exists", ["convert", sup, "-o", pair], 1, "pair.sub exists", [pair])
        # A full disk: the file size limit makes every write past 4 KiB fail.
        def small_disk():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        full = os.path.join(out, "full.sup")
        expect("disk full", ["convert", sup, "-o", full], 1, "cannot write", [full],
               preexec_fn=small_disk)
        expect("disk full (pair)", ["convert", sup, "-o", os.path.join(out, "full.idx")], 1,
               "cannot write", [os.path.join(out, "full.idx"), os.path.join(out, "full.sub")],
               preexec_fn=small_disk)
        srt = os.path.join(out, "x.srt")
        expect("unknown language", ["ocr", sup, "--ocr-lang", "xyz", "-o", srt], 2,
               "unknown OCR language 'xyz'", [srt])
        expect("language data missing", ["ocr", sup, "--ocr-lang", "yor", "-o", srt], 1,
               "apt-get install tesseract-ocr-yor", [srt])
        # Habits: the stream by language as decode picks it, standard output,
        # the output language and frame rate.
        expect("absent language", ["ocr", sup, "--lang", "fra", "-o", srt], 1,
               "no subtitle stream in language fra", [srt])
        expect("absent language", ["convert", sup, "--lang", "fra", "-o", target + ".sup"], 1,
               "no subtitle stream in language fra")
        expect("bad frame rate", ["convert", sup, "--fps", "30", "-o", os.path.join(out, "r.xml")],
               2, "--fps takes 23.976")
        expect("bad language", ["convert", sup, "--language", "english", "-o", target], 2,
               "--language needs")
        r = subprocess.run([tool, "convert", "-q", os.path.abspath(sup), "-o", "-"],
                           capture_output=True, cwd=out)
        if r.returncode != 0 or not r.stdout.startswith(b"PG") or os.path.exists(
                os.path.join(out, "-")):
            fail("-o - (.sup)", "exit %d, %d bytes out" % (r.returncode, len(r.stdout)))
        r = subprocess.run([tool, "ocr", "-q", os.path.abspath(sup), "--ocr-lang", "eng", "-o", "-"],
                           capture_output=True, text=True, cwd=out)
        if r.returncode != 0 or "-->" not in r.stdout or os.path.exists(os.path.join(out, "-")):
            fail("-o - (.srt)", "exit %d, %r" % (r.returncode, r.stdout[:80]))
        xml = os.path.join(out, "r.xml")
        expect("fps", ["convert", "-q", sup, "--fps", "59.94", "--language", "fra", "-o", xml], 0,
               "")
        text = open(xml).read() if os.path.exists(xml) else ""
        if 'FrameRate="59.94"' not in text or 'Language Code="fra"' not in text:
            fail("fps", "the BDN says %r" % text[:400])
        pair = os.path.join(out, "und.idx")
        expect("und", ["convert", "-q", sup, "-o", pair], 0, "")
        if os.path.exists(pair) and "id: und, index: 0" not in open(pair).read():
            fail("und", "an untagged track's .idx is not und")
        expect("ocr of a text track", ["ocr", os.path.join(examples, "ass", "dialogue.ass"), "-o",
                                       srt], 1, "only text streams", [srt])


def signals(tool, examples):
    top = os.path.dirname(os.path.dirname(os.path.dirname(here)))
    with tempfile.TemporaryDirectory() as out:
        # 1,800 HD pictures: far more than any command is through with when
        # its first output bytes appear.
        long_sup = os.path.join(out, "long.sup")
        r = run([sys.executable, os.path.join(top, "bench", "long_sup.py"),
                 os.path.join(examples, "pgs", "subdec-hd.sup"), long_sup, "600"])
        if r.returncode != 0:
            fail("long stream", r.stderr)
            return

        def part(name):
            return lambda pid: os.path.join(out, ".%s.part-%d" % (name, pid))

        # (name, arguments, what was at the target before, the file whose
        # growth shows the run is under way)
        cases = [
            ("convert .sup", ["convert", long_sup, "-o", os.path.join(out, "t.sup")],
             ["t.sup"], part("t.sup")),
            ("convert .idx", ["convert", long_sup, "-o", os.path.join(out, "t.idx")],
             ["t.idx", "t.sub"], part("t.sub")),
            ("convert .xml", ["convert", long_sup, "-o", os.path.join(out, "t.xml")],
             ["t.xml", "t_0001.png"], part("t_0002.png")),
            ("ocr", ["ocr", long_sup, "--ocr-lang", "eng", "-o", os.path.join(out, "t.srt")],
             ["t.srt"], part("t.srt")),
            ("decode", ["decode", long_sup, "-o", os.path.join(out, "d")], [],
             lambda pid: os.path.join(out, ".d.subdec-%d" % pid, "events.json")),
        ]
        # decode's earlier output is one of its own (it empties no other folder).
        d = os.path.join(out, "d")
        r = run([tool, "decode", "-q", os.path.join(examples, "pgs", "subdec-hd.sup"), "-o", d])
        if r.returncode != 0:
            fail("decode", "the earlier output: %s" % r.stderr.strip())
            return

        def folder():
            return {n: open(os.path.join(d, n), "rb").read() for n in sorted(os.listdir(d))}
        decoded = folder()
        plan = []
        for i, case in enumerate(cases):
            for j, sig in enumerate((signal.SIGINT, signal.SIGTERM, signal.SIGHUP)):
                plan.append((case, sig, (i + j) % 3 == 0))  # some with a second signal
        for (name, args, earlier, marker), sig, twice in plan:
            where = "%s, %s%s" % (name, signal.Signals(sig).name, " twice" if twice else "")
            for e in earlier:
                with open(os.path.join(out, e), "w") as f:
                    f.write("earlier " + e)
            p = subprocess.Popen([tool] + args + ["--force", "-q"], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
            path = marker(p.pid)
            deadline = time.time() + 120
            while p.poll() is None and time.time() < deadline:
                if os.path.exists(path) and os.path.getsize(path) > 0:
                    break
                time.sleep(0.01)
            if p.poll() is not None:
                fail(where, "ended (exit %d) before its first output: %s" %
                     (p.returncode, p.stderr.read().decode().strip()))
                continue
            sent = time.time()
            p.send_signal(sig)
            if twice:
                time.sleep(0.005)
                p.send_signal(sig)
            try:
                p.wait(timeout=60)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
                fail(where, "still running a minute after the signal")
                continue
            took = time.time() - sent
            message = p.stderr.read().decode().strip()
            if p.returncode != 128 + sig:
                fail(where, "exit %d, wanted %d (%s)" % (p.returncode, 128 + sig, message))
            for e in earlier:
                with open(os.path.join(out, e)) as f:
                    if f.read() != "earlier " + e:
                        fail(where, "the earlier %s changed" % e)
            if folder() != decoded:
                fail(where, "decode's earlier output changed")
            left = [n for n in os.listdir(out) if ".part-" in n or ".subdec-" in n]
            if left:
                fail(where, "left behind: %s" % left)
            for n in os.listdir(out):
                if n.startswith("t_") and n != "t_0001.png":
                    fail(where, "left behind: %s" % n)
            print("%-24s exit %d after %.2f s: %s" % (where, p.returncode, took, message))


def distance(a, b):
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        prev, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            cur = min(row[j] + 1, row[j - 1] + 1, prev + (ca != cb))
            prev, row[j] = row[j], cur
    return row[-1]


def read_srt(path):
    """(start time as written, lines) per cue."""
    cues = []
    for block in open(path, encoding="utf-8").read().strip().split("\n\n"):
        lines = block.split("\n")
        if len(lines) >= 3:
            cues.append((lines[1].split(" --> ")[0], lines[2:]))
    return cues


def ocr(tool, tracks=None):
    with tempfile.TemporaryDirectory() as out:
        if tracks:
            out = tracks  # made before by make_ocr_tracks.py
        else:
            r = run([sys.executable, os.path.join(here, "make_ocr_tracks.py"), out])
            if r.returncode != 0:
                fail("make tracks", r.stderr)
                return
        expected = json.load(open(os.path.join(out, "expected.json"), encoding="utf-8"))
        for track, cues in expected.items():
            source = os.path.join(out, track)
            if track.endswith(".idx") and not os.path.exists(source):
                # A DVD track made of the same captions by the converter.
                r = run([tool, "convert", "-q", source[:-4] + ".sup", "-o", source])
                if r.returncode != 0:
                    fail(track, "convert exit %d: %s" % (r.returncode, r.stderr.strip()))
                    continue
            srt = os.path.join(out, track + ".srt")
            lang = "fra" if "fr" in track else "deu" if "de" in track else "eng"
            started = time.time()
            r = run([tool, "ocr", "-q", source, "--ocr-lang", lang, "--threads", "1", "--force", "-o", srt])
            took = time.time() - started
            if r.returncode != 0:
                fail(track, "ocr exit %d: %s" % (r.returncode, r.stderr.strip()))
                continue
            got = read_srt(srt)
            # Each cue found by its start time: a picture that gave no text
            # is a cue missing, not a shift of every later one.
            # A muxer may move every time by the same amount (spumux's DVD
            # start): the commonest offset is taken out.
            starts = [w["start"] for w in cues]
            deltas = sorted(srt_seconds(at) - min(starts, key=lambda s: abs(srt_seconds(at) - s))
                            for at, _ in got)
            offset = deltas[len(deltas) // 2] if deltas else 0

            def near(start):
                for at, lines in got:
                    if abs(srt_seconds(at) - offset - start) < 0.25:
                        return lines
                return None

            errors = chars = italic_right = breaks_right = missing = 0
            for want in cues:
                text = "\n".join(want["lines"])
                chars += len(text)
                lines = near(want["start"])
                if lines is None:
                    missing += 1
                    errors += len(text)
                    print("  %s: no cue at %s (%r)" % (track, srt_time(want["start"]), text))
                    continue
                italic = all(l.startswith("<i>") and l.endswith("</i>") for l in lines)
                plain = "\n".join(l.replace("<i>", "").replace("</i>", "") for l in lines)
                d = distance(plain, text)
                if d:
                    print("  %s: %r read as %r" % (track, text, plain))
                errors += d
                italic_right += italic == want["italic"]
                breaks_right += len(lines) == len(want["lines"])
            cer = 100.0 * errors / chars
            print("%s (%s): %d pictures, %d cues, character error rate %.2f %% (%d of %d), "
                  "pictures left out %d, italics right %d/%d, line breaks right %d/%d, "
                  "%.1f pictures/s on one thread" %
                  (track, lang, len(cues), len(got), cer, errors, chars, missing, italic_right,
                   len(cues), breaks_right, len(cues), len(cues) / took))
            # The figures are the result; these bounds only catch a broken
            # pipeline (the targets are 0.1 % at 1080p, 0.5 % at 576p).
            if cer > 3:
                fail(track, "character error rate %.2f %%" % cer)
            if missing > 0:
                fail(track, "%d picture(s) gave no cue" % missing)
            if italic_right < len(cues) - 1 or breaks_right < len(cues) - 1:
                fail(track, "italics or line breaks lost")


def srt_seconds(text):
    h, m, rest = text.split(":")
    s, ms = rest.split(",")
    return int(h) * 3600 + int(m) * 60 + int(s) + int(ms) / 1000.0


def srt_time(seconds):
    ms = int(round(seconds * 1000))
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "roundtrip" and len(sys.argv) >= 5:
        roundtrip(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif mode == "errors" and len(sys.argv) == 4:
        errors(sys.argv[2], sys.argv[3])
    elif mode == "signals" and len(sys.argv) == 4:
        signals(sys.argv[2], sys.argv[3])
    elif mode == "ocr" and len(sys.argv) in (3, 4):
        ocr(sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else None)
    else:
        sys.exit(__doc__)
    if FAILURES:
        print("\n%d failure(s)" % len(FAILURES))
        sys.exit(1)


if __name__ == "__main__":
    main()
