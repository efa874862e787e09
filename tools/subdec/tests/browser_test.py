#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The review page (index.html) in a real browser: headless Chromium.

  browser_test.py TOOL EXAMPLES_DIR

Decodes a few tracks (HD PGS, a long DVB track made with FFmpeg when it is
there, DVD, ASS), then loads each index.html in a frame of a test page that
walks every event with the keyboard and checks that the stage shows the
event's pictures, fully loaded at their sizes, that every thumbnail of every
strip page loads, and that Home, End, PageUp/PageDown, clicks and the
address fragment land where they should. The page itself must not reach the
network: it names no URL and declares a policy that forbids it.

Exit code 77 means skipped (no chromium).
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, HERE)
from checks import FAILURES, SKIP, check, load_events, outcome  # noqa: E402

WALKER = r"""<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<pre id="result">running</pre>
<iframe id="f" src="index.html" width="1280" height="900"></iframe>
<script>
"use strict";
const sleep = ms => new Promise(r => setTimeout(r, ms));
async function loaded(imgs) {
  for (let t = 0; t < 400 && !imgs.every(i => i.complete); t++) await sleep(10);
  return imgs.every(i => i.complete && i.naturalWidth > 0);
}
async function walk() {
  const w = document.getElementById("f").contentWindow, d = w.document;
  const EV = w.EV, PAGE = w.PAGE, out = {events: EV.length, problems: [], pictures: 0, thumbs: 0};
  const key = k => d.dispatchEvent(new w.KeyboardEvent("keydown", {key: k, bubbles: true}));
  const pos = () => d.getElementById("pos").textContent;
  const bad = m => { if (out.problems.length < 20) out.problems.push(m); };
  key("Home");
  const seenPages = new Set();
  for (let i = 0; i < EV.length; i++) {
    if (pos() !== (i + 1) + " / " + EV.length) bad("at " + i + " the page shows " + pos());
    const ev = EV[i];
    const imgs = [...d.querySelectorAll("#stage img")];
    const want = ev.p.filter(p => p.png);
    if (imgs.length !== want.length) bad("event " + ev.n + ": " + imgs.length + " pictures on the stage, " + want.length + " expected");
    if (!(await loaded(imgs))) bad("event " + ev.n + ": a picture did not load");
    imgs.forEach((img, k) => {
      if (want[k] && (img.naturalWidth !== want[k].w || img.naturalHeight !== want[k].h))
        bad("event " + ev.n + ": picture " + img.naturalWidth + "x" + img.naturalHeight);
      if (!img.src.endsWith(want[k] ? want[k].png : "?")) bad("event " + ev.n + ": wrong file " + img.src);
    });
    out.pictures += imgs.length;
    const page = Math.floor(i / PAGE);
    if (!seenPages.has(page)) {
      seenPages.add(page);
      const thumbs = [...d.querySelectorAll("#strip img")];
      if (!(await loaded(thumbs))) bad("strip page " + page + ": a thumbnail did not load");
      out.thumbs += thumbs.length;
      const boxes = d.querySelectorAll("#strip .th").length;
      const expect = Math.min(PAGE, EV.length - page * PAGE);
      if (boxes !== expect) bad("strip page " + page + ": " + boxes + " boxes, " + expect + " expected");
    }
    if (d.querySelectorAll("#strip .th.cur").length !== 1) bad("event " + ev.n + ": current thumbnail not marked");
    if (d.querySelectorAll("#stage").length !== 1) bad("more than one stage");
    key("ArrowRight");
  }
  if (pos() !== EV.length + " / " + EV.length) bad("ArrowRight past the end: " + pos());
  key("Home"); if (pos() !== "1 / " + EV.length) bad("Home: " + pos());
  key("ArrowLeft"); if (pos() !== "1 / " + EV.length) bad("ArrowLeft before the start: " + pos());
  key("End"); if (pos() !== EV.length + " / " + EV.length) bad("End: " + pos());
  key("Home"); key("PageDown");
  const pd = Math.min(PAGE, EV.length - 1) + 1;
  if (pos() !== pd + " / " + EV.length) bad("PageDown: " + pos());
  key("PageUp"); if (pos() !== "1 / " + EV.length) bad("PageUp: " + pos());
  key("j"); key("j"); key("k"); if (pos() !== "2 / " + EV.length && EV.length > 2) bad("j j k: " + pos());
  const last = d.querySelectorAll("#strip .th");
  if (last.length > 1) { last[last.length - 1].click(); if (pos() !== last.length + " / " + EV.length) bad("click: " + pos()); }
  if (EV.length > 3) {
    // A link to an event opens the page on it.
    const g = document.createElement("iframe");
    g.src = "index.html#e" + EV[3].n;
    const opened = new Promise(r => { g.onload = r; });
    document.body.appendChild(g);
    await opened;
    const at = g.contentWindow.document.getElementById("pos").textContent;
    if (at !== "4 / " + EV.length) bad("index.html#e" + EV[3].n + " opens at " + at);
  }
  return out;
}
window.onload = async () => {
  let res;
  try { res = await walk(); } catch (e) { res = {problems: ["script error: " + e]}; }
  document.getElementById("result").textContent = "RESULT " + JSON.stringify(res);
};
</script></body></html>
"""


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def browse(browser, page, profile):
    cmd = [browser, "--headless", "--disable-gpu", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--user-data-dir=" + profile, "--allow-file-access-from-files",
           "--virtual-time-budget=120000", "--dump-dom", "file://" + page]
    if os.geteuid() == 0:
        cmd.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root
    r = subprocess.run(cmd, capture_output=True, text=True, errors="replace", timeout=600)
    m = re.search(r"RESULT (\{.*?\})</pre>", r.stdout, re.S)
    if not m:
        return None, r.stderr[-1500:]
    return json.loads(m.group(1).replace("&quot;", '"').replace("&amp;", "&")
                      .replace("&lt;", "<").replace("&gt;", ">")), r.stderr


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tool, examples = os.path.abspath(sys.argv[1]), sys.argv[2]
    browser = chromium()
    if browser is None:
        print("chromium absent: skipped (scripts/deps.sh installs it)")
        return SKIP
    tmp = tempfile.mkdtemp(prefix="subdec-browser-")
    try:
        inputs = [("pgs", os.path.join(examples, "pgs", "subdec-hd.sup")),
                  ("pgs two", os.path.join(examples, "pgs", "two-objects.sup")),
                  ("vobsub", os.path.join(examples, "vobsub", "spumux.idx")),
                  ("ass", os.path.join(examples, "mkv", "ass.mks"))]
        if shutil.which("ffmpeg"):
            sup, ts = os.path.join(tmp, "long.sup"), os.path.join(tmp, "long.ts")
            subprocess.run([sys.executable, os.path.join(TOP, "bench", "long_sup.py"),
                            os.path.join(examples, "pgs", "subdec-hd.sup"), sup, "40"], check=True)
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", sup, "-c:s", "dvbsub", "-s:s",
                            "1920x1080", "-f", "mpegts", ts], check=True)
            inputs.append(("long dvb", ts))
        else:
            print("ffmpeg absent: no long track")
        for name, path in inputs:
            out = os.path.join(tmp, name.replace(" ", "-"))
            r = subprocess.run([tool, "decode", path, "-o", out, "-q"], capture_output=True,
                               text=True)
            if not check(r.returncode == 0, name, r.stderr):
                continue
            html = open(os.path.join(out, "index.html"), encoding="utf-8").read()
            check(re.search(r"(?i)(https?:|//[a-z]|ftp:|ws:)", html.replace(
                "http-equiv", "")) is None, name, "the page names a network address")
            check("default-src 'none'" in html, name, "no content policy")
            events = load_events(out)["events"]
            page = os.path.join(out, "walk.html")
            open(page, "w").write(WALKER)
            res, err = browse(browser, page, os.path.join(tmp, "profile-" + str(len(FAILURES))))
            if not check(res is not None, name, "no result from chromium: %s" % err):
                continue
            if not check("events" in res, name, "; ".join(res["problems"])):
                continue
            pictures = sum(1 for e in events for p in e["pictures"] if p["file"])
            check(res["events"] == len(events), name, "%r events in the page" % res["events"])
            check(res["pictures"] == pictures, name, "%d of %d pictures shown" %
                  (res["pictures"], pictures))
            check(not res["problems"], name, "; ".join(res["problems"]))
            print("%-8s %4d events, %4d pictures and %4d thumbnails loaded, navigation %s" %
                  (name, res["events"], res["pictures"], res["thumbs"],
                   "ok" if not res["problems"] else "FAILED"))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
