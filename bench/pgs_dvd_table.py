#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The PGS and DVD rows of the second generation's speed table.

  pgs_dvd_table.py BUILD_DIR [CPU] [ROUNDS]

(LD_LIBRARY_PATH=OTHER_BUILD runs the same peer_compare against another
libsubdec.so of the same interface, as the "before" column was taken.)

Runs bench/peer_compare on every PGS and DVD class (bench/make-data.sh
BUILD_DIR first; the sintel sample from ../shared/samples when it is there)
as docs/performance.md describes: one handle per stream, each side in its own
process pinned to CPU (default 3), ROUNDS interleaved rounds (default 7) of
5 passes, the best pass per packet, the memset of each packet's output bytes
timed the same way. Prints one markdown row per stream: mean ns per packet
of both generations and of libavcodec (medians of the rounds), the ratio
second generation / libavcodec with its lowest and highest round, the first
generation's ratio, the second generation's time over the memset, and minor
page faults per pass of the second generation and of libavcodec.
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(HERE, "..", "..", "shared", "samples")
EXAMPLES = os.path.join(HERE, "..", "examples")

# class, label, path (relative to the data directory unless absolute), extra args
STREAMS = [
    ("PGS film text", "pgs_film4_1920x1080 (800 segments)", "pgs_film4_1920x1080.sup", []),
    ("PGS film text", "pgs_film16_1920x1080 (800 segments)", "pgs_film16_1920x1080.sup", []),
    ("PGS sintel", "sintel_en_pgs4net.sup", os.path.join(SAMPLES, "pgs", "sintel_en_pgs4net.sup"),
     []),
    ("PGS busy pictures", "320×240", "pgs_busy_320x240.sup", []),
    ("PGS busy pictures", "720×576", "pgs_busy_720x576.sup", []),
    ("PGS busy pictures", "1280×720", "pgs_busy_1280x720.sup", []),
    ("PGS busy pictures", "1920×1080", "pgs_busy_1920x1080.sup", []),
    ("PGS busy pictures", "3840×2160", "pgs_busy_3840x2160.sup", []),
    ("PGS full screen", "pgs_full_1920x1080", "pgs_full_1920x1080.sup", []),
    # Large mostly transparent pictures: the text picture at 1080 and 2160
    # lines, and full-frame objects with a few runs per line.
    ("PGS large transparent", "pgs_text_1920x1080 (1152×135 text)", "pgs_text_1920x1080.sup", []),
    ("PGS large transparent", "pgs_text_3840x2160 (2304×270 text)", "pgs_text_3840x2160.sup", []),
    ("PGS large transparent", "pgs_sparse_1920x1080 (full frame, text)",
     "pgs_sparse_1920x1080.sup", []),
    ("PGS large transparent", "pgs_sparse_3840x2160 (full frame, text)",
     "pgs_sparse_3840x2160.sup", []),
    # The first display set (5 segments) brings the object; the 200 sets after
    # it change the 256-entry palette only: the figures are per palette segment.
    ("PGS palette segments", "pgs_palette_only (200 × 256 entries)", "pgs_palette_only.sup",
     ["--from", "5", "--type", "0x14"]),
    ("DVD", "dvd_ffenc (examples/vobsub/dvdsub-ffmpeg.idx, 576)",
     os.path.join(EXAMPLES, "vobsub", "dvdsub-ffmpeg.idx"), []),
    ("DVD", "dvd_text_720x576 (bench, 576)", "dvd_text_720x576.mkv", []),
    ("DVD", "dvd_spumux (examples/vobsub/spumux.idx)",
     os.path.join(EXAMPLES, "vobsub", "spumux.idx"), []),
    ("DVD", "dvd_ffenc_1080 (1920×1080)", "dvd_text_1920x1080.mkv", []),
]


def run(tool, path, family, cpu, rounds, extra):
    sides = "pgs2,pgs1" if family == "PGS" else "dvd2,dvd1"
    cmd = [tool, path, "--sides", sides, "--rounds", str(rounds), "--passes", "5", "--cpu",
           str(cpu), "--one-handle", "--best", "--memset", "--json"] + extra
    return json.loads(subprocess.run(cmd, check=True, capture_output=True, text=True).stdout)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = sys.argv[1]
    cpu = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    tool = os.path.join(build, "bench", "peer_compare")
    data = os.path.join(build, "bench-data")
    print("| class | stream | 2nd gen ns | 1st gen ns | FFmpeg ns | ratio 2nd [min–max] | "
          "ratio 1st | 2nd × memset | faults/pass 2nd, FFmpeg | pictures equal |")
    print("|---|---|---:|---:|---:|---|---:|---:|---|---|")
    for cls, label, path, extra in STREAMS:
        full = path if os.path.isabs(path) else os.path.join(data, path)
        if not os.path.exists(full):
            print("| %s | %s | missing | | | | | | | |" % (cls, label))
            continue
        j = run(tool, full, cls.split()[0], cpu, rounds, extra)
        second, first = j["subdec"]
        peer = j["libavcodec"]
        r = second["ratio_mean"]
        equal = "%d/%d" % (second["compare"]["equal"], second["compare"]["compared"])
        # Palette segments deliver no picture: no memset to compare with.
        memset = "–" if "--type" in extra else "%.1f" % second["x_memset"]["median"]
        print("| %s | %s | %.0f | %.0f | %.0f | %.2f [%.2f–%.2f] | %.2f | %s | %.1f, %.1f | %s |"
              % (cls, label, second["mean_ns"]["median"], first["mean_ns"]["median"],
                 peer["mean_ns"]["median"], r["median"], r["low"], r["high"],
                 first["ratio_mean"]["median"], memset, second["faults_per_pass"]["median"],
                 peer["faults_per_pass"]["median"], equal))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
