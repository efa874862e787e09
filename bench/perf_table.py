#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The combined speed table of the second generation: every stream class.

  perf_table.py BUILD_DIR [CPU] [ROUNDS] [--only pgs,dvd,dvb,ass]

Runs, one after the other, each pinned to CPU (default 3) with ROUNDS
interleaved rounds (default 7):
  - bench/peer_compare on the PGS and DVD streams of pgs_dvd_table.py (one
    handle per stream, 5 passes, best pass per packet, --memset);
  - bench/dvb_page_compare on the DVB streams below (10 passes);
  - bench/ass_vs_libass (ROUNDS rounds of 20 passes over 2,000 events).
Run bench/make-data.sh BUILD_DIR first; the live captures and the sintel
track come from ../shared/samples when it is there (rows of missing files say
so). Prints one markdown table on stdout: class, stream, ours and the peer in
µs per packet (medians of the rounds), the ratio ours / peer (median of the
rounds' ratios) with its lowest and highest round, ours over one memset of the
output bytes, and minor page faults per timed pass of ours and of the peer.
The peer is libavcodec 5.1 (pgssub, dvd_subtitle, dvb_subtitle), for ASS
libass. Progress goes to stderr. The whole run takes about half a minute.
"""
import datetime
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pgs_dvd_table  # noqa: E402  (the PGS and DVD stream list)

SAMPLES = os.path.join(HERE, "..", "..", "shared", "samples")
DVB_SAMPLES = os.path.join(SAMPLES, "dvb")

# class, label, path (relative to the data directory unless absolute)
DVB_STREAMS = [
    ("DVB SD synthetic", "dvb_text_720x576.ts (ffmpeg, 2-bit)", "dvb_text_720x576.ts"),
    ("DVB SD synthetic", "gst_dvb_576.ts (GStreamer, 4-bit)", "gst_dvb_576.ts"),
    ("DVB HD synthetic", "dvb_text4_1920x1080.ts (ffmpeg, 4-bit)", "dvb_text4_1920x1080.ts"),
    ("DVB HD synthetic", "gst_dvb_1080.ts (GStreamer, 4-bit)", "gst_dvb_1080.ts"),
    ("DVB live", "490000000_pid_205",
     os.path.join(DVB_SAMPLES, "libdvbsubdec_490000000_subtitle_pid_205.ts")),
    ("DVB live", "506000000_pid_6870",
     os.path.join(DVB_SAMPLES, "libdvbsubdec_506000000_subtitle_pid_6870.ts")),
    ("DVB live", "514000000_pid_1631",
     os.path.join(DVB_SAMPLES, "libdvbsubdec_514000000_subtitle_pid_1631.ts")),
    ("DVB live", "tnt-uhf33_pid_140 (1920×1080)",
     os.path.join(DVB_SAMPLES, "libdvbsubdec_tnt-uhf33-570MHz-2019-01-22_subtitle_pid_140.ts")),
    ("DVB live", "TS_with_graphics",
     os.path.join(DVB_SAMPLES, "subtitleedit_sample_TS_with_graphics.ts")),
    ("DVB tiny pages", "TS_dvbsub_at_video_start",
     os.path.join(DVB_SAMPLES, "subtitleedit_sample_TS_dvbsub_at_video_start.ts")),
    ("DVB tiny pages", "TS_dvbsub_rs204",
     os.path.join(DVB_SAMPLES, "subtitleedit_sample_TS_dvbsub_rs204.ts")),
]

NUM = r"([0-9]+(?:\.[0-9]+)?)"


def log(msg):
    sys.stderr.write(msg + "\n")
    sys.stderr.flush()


def row(cls, label, ours_ns, peer_ns, ratio, low, high, memset, faults_ours, faults_peer, note):
    def us(ns):
        return "%.2f" % (ns / 1000.0) if ns is not None else "–"

    def num(v, fmt):
        return fmt % v if v is not None else "–"

    spread = "[%.2f–%.2f]" % (low, high) if low is not None else "–"
    faults = "%s / %s" % (num(faults_ours, "%.1f"), num(faults_peer, "%.1f"))
    print("| %s | %s | %s | %s | **%s** | %s | %s | %s | %s |"
          % (cls, label, us(ours_ns), us(peer_ns), num(ratio, "%.2f"), spread,
             num(memset, "%.1f"), faults, note))
    sys.stdout.flush()


def missing(cls, label):
    print("| %s | %s | missing | | | | | | |" % (cls, label))


def pgs_dvd_rows(build, cpu, rounds, families):
    tool = os.path.join(build, "bench", "peer_compare")
    data = os.path.join(build, "bench-data")
    for cls, label, path, extra in pgs_dvd_table.STREAMS:
        family = cls.split()[0]
        if family.lower() not in families:
            continue
        full = path if os.path.isabs(path) else os.path.join(data, path)
        if not os.path.exists(full):
            missing(cls, label)
            continue
        log("peer_compare %s" % os.path.basename(full))
        try:
            j = pgs_dvd_table.run(tool, full, family, cpu, rounds, extra)
        except subprocess.CalledProcessError as e:  # pictures differ, or the tool failed
            print("| %s | %s | peer_compare exit %d | | | | | | |" % (cls, label, e.returncode))
            continue
        second, first = j["subdec"]
        peer = j["libavcodec"]
        r = second["ratio_mean"]
        memset = None if "--type" in extra else second["x_memset"]["median"]
        note = "pictures equal %d/%d; 1st generation %.2f" % (
            second["compare"]["equal"], second["compare"]["compared"],
            first["ratio_mean"]["median"])
        row(cls, label, second["mean_ns"]["median"], peer["mean_ns"]["median"], r["median"],
            r["low"], r["high"], memset, second["faults_per_pass"]["median"],
            peer["faults_per_pass"]["median"], note)


def dvb_rows(build, cpu, rounds):
    tool = os.path.join(build, "bench", "dvb_page_compare")
    data = os.path.join(build, "bench-data")
    for cls, label, path in DVB_STREAMS:
        full = path if os.path.isabs(path) else os.path.join(data, path)
        if not os.path.exists(full):
            missing(cls, label)
            continue
        log("dvb_page_compare %s" % os.path.basename(full))
        # Exit 1 means some pictures differ (the tnt capture, see docs/robustness.md): the
        # timing is printed all the same; "agree" below counts the payloads both sides match.
        out = subprocess.run([tool, "--rounds", str(rounds), "--passes", "10", "--cpu", str(cpu),
                              "--quiet", full], capture_output=True, text=True).stdout
        lines = out.splitlines()
        services = 0
        for i, line in enumerate(lines):
            m = re.match(r"^(\S+#\d+(?:/page\d+)?)\s+(\d+)\s+(?:\d+\s+){2}(\d+)\s+(?:\d+\s+){3}\|"
                         r"\s+(\d+)\s+(\d+)", line)
            if m is None or i + 1 >= len(lines):
                continue
            services += 1
            pkts, agree = int(m.group(2)), int(m.group(3))
            peer_ns, page_ns = float(m.group(4)), float(m.group(5))
            summary = lines[i + 1]
            ratio = re.search(r"page/peer " + NUM + r" \[" + NUM + "-" + NUM + r"\]", summary)
            memset = re.search(r"page " + NUM + r"x memset", summary)
            faults = re.search(r"faults/pass peer " + NUM + " page " + NUM, summary)
            both = re.search(r"where both give a page " + NUM + r" \[" + NUM + "-" + NUM + r"\]",
                             summary)
            gen1 = re.search(r"gen1/peer " + NUM, summary)
            notes = []
            if agree != pkts:
                notes.append("pictures agree on %d of %d payloads" % (agree, pkts))
            if both is not None:
                notes.append("where both show a page %s [%s–%s]" % both.groups())
            if gen1 is not None:
                notes.append("1st generation %s" % gen1.group(1))
            name = label if services == 1 else "%s %s" % (label, m.group(1).split("#")[1])
            row(cls, name, page_ns, peer_ns,
                float(ratio.group(1)) if ratio else None,
                float(ratio.group(2)) if ratio else None,
                float(ratio.group(3)) if ratio else None,
                float(memset.group(1)) if memset else None,
                float(faults.group(2)) if faults else None,
                float(faults.group(1)) if faults else None, "; ".join(notes))
        if services == 0:
            print("| %s | %s | no figures (dvb_page_compare printed none) | | | | | | |"
                  % (cls, label))


def ass_rows(build, cpu, rounds):
    tool = os.path.join(build, "bench", "ass_vs_libass")
    if not os.path.exists(tool):
        missing("ASS per event", "ass_vs_libass not built")
        return
    log("ass_vs_libass")
    out = subprocess.run(["taskset", "-c", str(cpu), tool, str(rounds)], check=True,
                         capture_output=True, text=True).stdout

    def fig(name):
        m = re.search(re.escape(name) + r"\s+" + NUM + r" ns/event\s+\(" + NUM + "-" + NUM, out)
        return float(m.group(1)) if m else None

    def ratio(name):
        m = re.search(re.escape(name) + r"\s+" + NUM + r"x\s+\(" + NUM + "-" + NUM, out)
        return tuple(float(g) for g in m.groups()) if m else (None, None, None)

    peer = fig("libass process_chunk+flush")
    parse = fig("subdec parse+free")
    flat = fig("subdec parse+flatten+free")
    over_fill = ratio("subdec parse+free x memset")[0]
    r = ratio("ratio subdec/libass")
    rf = ratio("ratio with flatten/libass")
    row("ASS per event", "bench script, 2,000 events: parse and release (libass 0.17: "
        "process_chunk and its event release)", parse, peer, r[0], r[1], r[2], over_fill, None,
        None, "peer is libass; × memset: over one memset of the record (21,640 bytes on 64-bit, 21,636 on 32-bit)")
    row("ASS per event", "the same with GetDialogText and its free (no libass counterpart)",
        flat, peer, rf[0], rf[1], rf[2], None, None, None, "peer is libass")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--only")]
    families = {"pgs", "dvd", "dvb", "ass"}
    for a in sys.argv[1:]:
        if a.startswith("--only"):
            families = set(a.split("=", 1)[1].split(",")) if "=" in a else families
    if not args:
        raise SystemExit(__doc__)
    build = args[0]
    cpu = int(args[1]) if len(args) > 1 else 3
    rounds = int(args[2]) if len(args) > 2 else 7
    start = datetime.datetime.now(datetime.timezone.utc)
    load0 = os.getloadavg()[0]
    print("| class | stream | ours µs | peer µs | ratio | spread | × memset | "
          "faults/pass ours / peer | notes |")
    print("|---|---|---:|---:|---|---|---:|---|---|")
    if families & {"pgs", "dvd"}:
        pgs_dvd_rows(build, cpu, rounds, families)
    if "dvb" in families:
        dvb_rows(build, cpu, rounds)
    if "ass" in families:
        ass_rows(build, cpu, rounds)
    end = datetime.datetime.now(datetime.timezone.utc)
    print()
    print("Taken %s–%s UTC on CPU %d, %d rounds; load average %.0f at the start, %.0f at the "
          "end (%d CPUs)." % (start.strftime("%Y-%m-%d %H:%M"), end.strftime("%H:%M"), cpu,
                              rounds, load0, os.getloadavg()[0], os.cpu_count()))


if __name__ == "__main__":
    main()
