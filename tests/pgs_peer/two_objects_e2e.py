#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""End to end on examples/pgs/two-objects.sup: `subdec decode` with the epoch
decoder gives four events (the forced, cropped sign with the dialogue; both
faded by a palette update; the dialogue alone; a clear), a PNG per picture at
its own position; --forced-only keeps the sign alone; --legacy gives one
bitmap per display set.

Usage: two_objects_e2e.py SUBDEC EXAMPLES_DIR WORK_DIR"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tools", "subdec", "tests"))
from checks import FAILURES, load_events  # noqa: E402
from pngread import read_png  # noqa: E402

SIGN = (560, 60, 800, 100, True)
DIALOGUE = (360, 860, 1200, 160, False)


def decode(tool, src, out, *options):
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([tool, "decode", src, "-o", out, "--quiet", *options], check=True)
    events = load_events(out)["events"]
    assert not FAILURES, FAILURES
    return events


def geometry(pictures):
    return [(p["x"], p["y"], p["width"], p["height"], p["forced"]) for p in pictures]


def max_alpha(out, picture):
    width, height, rows = read_png(os.path.join(out, picture["file"]))
    assert (width, height) == (picture["width"], picture["height"]), picture
    return max(max(row[3::4]) for row in rows)


def main():
    tool, examples, work = sys.argv[1:4]
    src = os.path.join(examples, "pgs", "two-objects.sup")
    out = os.path.join(work, "two-objects")
    events = decode(tool, src, out)
    got = [(e["start_ms"], geometry(e["pictures"])) for e in events]
    want = [(1000, [SIGN, DIALOGUE]), (3000, [SIGN, DIALOGUE]), (4000, [DIALOGUE]), (6000, [])]
    assert got == want, got
    assert [e["end_ms"] for e in events[:3]] == [3000, 4000, 6000], events
    assert events[0]["pictures"][0]["id"] == 1 and events[0]["pictures"][1]["id"] == 2
    assert all(not e["damaged"] for e in events), events
    # The palette update fades both pictures to half alpha; the next set is opaque again.
    alphas = [[max_alpha(out, p) for p in e["pictures"]] for e in events[:3]]
    assert alphas == [[255, 255], [128, 128], [255]], alphas

    forced = decode(tool, src, out + "-forced", "--forced-only")
    shown = [geometry(e["pictures"]) for e in forced if e["pictures"]]
    assert shown == [[SIGN], [SIGN]], shown

    legacy = decode(tool, src, out + "-legacy", "--legacy")
    assert all(len(e["pictures"]) <= 1 for e in legacy), legacy
    print("two-objects.sup: %d events, %d pictures; --forced-only %d; --legacy %d events" %
          (len(events), sum(len(e["pictures"]) for e in events), len(shown), len(legacy)))


if __name__ == "__main__":
    main()
