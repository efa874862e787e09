#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The review page (index.html) in a real browser: headless Chromium.

  browser_test.py TOOL EXAMPLES_DIR

Decodes a few tracks (HD PGS, a broadcast DVB sample and a long DVB track
made with FFmpeg when they are there, DVD, ASS), then loads each index.html
in a frame of a test page that walks every shown event with the keyboard
(clearing events are ends, not items) and checks that the stage shows the
event's pictures, fully loaded at their sizes, on a stage of the event's
canvas shape at their places on it (a canvas that is the video's picture
with the video's pixel shape: a DVD track beside 16:9 video), damaged events (a 720x480 DVD track with
broken units) marked on the stage, pictures, thumbnails and meta line, and
their colour space named, that every thumbnail of every
strip page loads and is not shrunk to a line, that the timeline has a mark
per event (forced and damaged in their colours), that Home, End,
PageUp/PageDown, clicks on thumbnails and marks, zoom and the address
fragment do what they should. A screenshot of the first view, against one of
the same page without its PNG files, shows that it opens on a picture. The page itself must not reach the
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
from pngread import read_png  # noqa: E402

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
  const EV = w.EV, S = w.SHOWN, PAGE = w.PAGE;
  const out = {events: EV.length, shown: S.length, problems: [], pictures: 0, thumbs: 0};
  const key = k => d.dispatchEvent(new w.KeyboardEvent("keydown", {key: k, bubbles: true}));
  const pos = () => d.getElementById("pos").textContent;
  const bad = m => { if (out.problems.length < 20) out.problems.push(m); };
  // Items are the events that show something and the damaged ones; clears are their ends.
  const want = EV.filter(ev => ev.p.length || (ev.t !== undefined && ev.t !== "") || ev.d);
  if (S.length !== want.length || S.some((i, k) => EV[i] !== want[k])) bad("the shown events are not those with something to show");
  out.damaged = S.filter(i => EV[i].d).length;
  out.canvases = [...new Set(S.filter(i => EV[i].p.length).map(i => EV[i].dw + "x" + EV[i].dh))];
  S.forEach((i, k) => {
    const next = EV[i + 1];
    if (next && !next.p.length && next.t === undefined && !next.d && EV[i].e !== next.s) bad("event " + EV[i].n + " does not end where the clear starts");
  });
  const marks = d.querySelectorAll("#timeline .m");
  if (marks.length !== S.filter(i => EV[i].s !== null).length) bad(marks.length + " timeline marks for " + S.length + " events");
  for (const m of marks) {
    const ev = EV[S[Number(m.dataset.k)]];
    const cls = ev.d ? "dmg" : ev.p.some(p => p.f) ? "forced" : null;
    if (cls && !m.classList.contains(cls)) bad("event " + ev.n + ": mark without " + cls);
  }
  key("Home");
  const seenPages = new Set();
  for (let k = 0; k < S.length; k++) {
    if (pos() !== (k + 1) + " / " + S.length) bad("at " + k + " the page shows " + pos());
    const ev = EV[S[k]];
    const imgs = [...d.querySelectorAll("#stage img")];
    const pics = ev.p.filter(p => p.png);
    if (imgs.length !== pics.length) bad("event " + ev.n + ": " + imgs.length + " pictures on the stage, " + pics.length + " expected");
    if (!(await loaded(imgs))) bad("event " + ev.n + ": a picture did not load");
    imgs.forEach((img, i) => {
      if (pics[i] && (img.naturalWidth !== pics[i].w || img.naturalHeight !== pics[i].h))
        bad("event " + ev.n + ": picture " + img.naturalWidth + "x" + img.naturalHeight);
      if (!img.src.endsWith(pics[i] ? pics[i].png : "?")) bad("event " + ev.n + ": wrong file " + img.src);
    });
    out.pictures += imgs.length;
    // The stage has the shape of the event's own canvas (or, without one, of
    // the box from the top left that holds its pictures), and every picture
    // sits where its position on that canvas puts it.
    const stage = d.getElementById("stage");
    if (ev.p.length) {
      const cw = ev.dw > 0 ? ev.dw : Math.max(...ev.p.map(p => p.x + p.w));
      const ch = ev.dh > 0 ? ev.dh : Math.max(...ev.p.map(p => p.y + p.h));
      const sw = stage.clientWidth, sh = stage.clientHeight;
      // A canvas that is the video's picture has the video's pixel shape.
      const T = w.TRACK, sar = T.sar && cw === T.vw && ch === T.vh ? T.sar : 1;
      if (sar !== 1) out.wide = (out.wide || 0) + 1;
      if (Math.abs(sw / sh - cw * sar / ch) > 0.02 * cw * sar / ch) bad("event " + ev.n + ": stage " + sw + "x" + sh + " for a canvas " + cw + "x" + ch + " of pixels " + sar);
      imgs.forEach((img, i) => {
        const p = pics[i];
        if (p && (Math.abs(img.offsetLeft / sw - p.x / cw) > 0.01 || Math.abs(img.offsetTop / sh - p.y / ch) > 0.01 ||
                  Math.abs(img.offsetWidth / sw - p.w / cw) > 0.01))
          bad("event " + ev.n + ": picture at " + img.offsetLeft + "," + img.offsetTop + " of " + sw + "x" + sh + ", its place " + p.x + "," + p.y + " of " + cw + "x" + ch);
      });
    }
    // Damage in red: the stage, each damaged picture, the thumbnail's label.
    if (stage.classList.contains("dmg") !== !!ev.d) bad("event " + ev.n + ": stage damage mark " + stage.classList.contains("dmg") + ", damaged " + ev.d);
    imgs.forEach((img, i) => { if (pics[i] && img.classList.contains("dmg") !== !!pics[i].d) bad("event " + ev.n + ": picture " + i + " damage mark"); });
    const meta = d.getElementById("meta").textContent;
    if (ev.d !== /damaged/.test(meta)) bad("event " + ev.n + ": meta line " + JSON.stringify(meta));
    if (ev.cs && meta.indexOf(ev.cs) < 0) bad("event " + ev.n + ": colour space " + ev.cs + " not in " + JSON.stringify(meta));
    if (!ev.p.length && !ev.t && !d.querySelector("#stage .note")) bad("event " + ev.n + ": nothing decoded, nothing said");
    const page = Math.floor(k / PAGE);
    if (!seenPages.has(page)) {
      seenPages.add(page);
      const thumbs = [...d.querySelectorAll("#strip img")];
      if (!(await loaded(thumbs))) bad("strip page " + page + ": a thumbnail did not load");
      // Readable: a thumbnail is never a line (at least 8 pixels high unless its picture is lower).
      thumbs.forEach(t => { if (t.height < 8 && t.naturalHeight >= 8) bad("thumbnail " + t.src + " drawn " + t.width + "x" + t.height); });
      out.thumbs += thumbs.length;
      const boxes = d.querySelectorAll("#strip .th").length;
      const expect = Math.min(PAGE, S.length - page * PAGE);
      if (boxes !== expect) bad("strip page " + page + ": " + boxes + " boxes, " + expect + " expected");
      if ([...d.querySelectorAll("#strip .th")].some(t => /clear/.test(t.textContent))) bad("a clear in the strip");
    }
    const th = d.querySelectorAll("#strip .th.cur");
    if (th.length !== 1) bad("event " + ev.n + ": current thumbnail not marked");
    else if (!!th[0].querySelector(".d") !== !!ev.d || th[0].classList.contains("dmg") !== !!ev.d) bad("event " + ev.n + ": thumbnail damage mark");
    if (d.querySelectorAll("#timeline .m.cur").length !== (ev.s !== null ? 1 : 0)) bad("event " + ev.n + ": current mark not shown");
    key("ArrowRight");
  }
  if (pos() !== S.length + " / " + S.length) bad("ArrowRight past the end: " + pos());
  key("Home"); if (pos() !== "1 / " + S.length) bad("Home: " + pos());
  key("ArrowLeft"); if (pos() !== "1 / " + S.length) bad("ArrowLeft before the start: " + pos());
  key("End"); if (pos() !== S.length + " / " + S.length) bad("End: " + pos());
  key("Home"); key("PageDown");
  const pd = Math.min(PAGE, S.length - 1) + 1;
  if (pos() !== pd + " / " + S.length) bad("PageDown: " + pos());
  key("PageUp"); if (pos() !== "1 / " + S.length) bad("PageUp: " + pos());
  key("j"); key("j"); key("k"); if (pos() !== "2 / " + S.length && S.length > 2) bad("j j k: " + pos());
  const last = d.querySelectorAll("#strip .th");
  if (last.length > 1) { last[last.length - 1].click(); if (pos() !== last.length + " / " + S.length) bad("click: " + pos()); }
  // A click on the timeline's last mark jumps to that event.
  if (marks.length > 1) {
    const m = marks[marks.length - 1];
    m.click();
    if (pos() !== (Number(m.dataset.k) + 1) + " / " + S.length) bad("timeline click: " + pos());
    marks[0].click();
    if (pos() !== "1 / " + S.length) bad("timeline click on the first mark: " + pos());
  }
  // Zoom: the pictures fill more of the stage, and come back with a second z.
  const withPic = S.findIndex(i => EV[i].p.some(p => p.png));
  if (withPic >= 0) {
    key("Home"); for (let k = 0; k < withPic; k++) key("ArrowRight");
    const width = () => Math.max(...[...d.querySelectorAll("#stage img")].map(i => i.getBoundingClientRect().width));
    const before = width();
    key("z"); const zoomed = width(); key("z"); const back = width();
    const ev = EV[S[withPic]], ps = ev.p;
    const uw = Math.max(...ps.map(p => p.x + p.w)) - Math.min(...ps.map(p => p.x));
    const uh = Math.max(...ps.map(p => p.y + p.h)) - Math.min(...ps.map(p => p.y));
    // Pictures that cover less than half the display come out larger.
    if (uw * uh < 0.5 * (ev.dw || 720) * (ev.dh || 576) && !(zoomed > before * 1.05)) bad("zoom: picture " + before + " -> " + zoomed + " px wide");
    if (Math.abs(back - before) > 1) bad("zoom off: " + back + " px, was " + before);
  }
  if (S.length > 3) {
    // A link to an event opens the page on it.
    const g = document.createElement("iframe");
    g.src = "index.html#e" + EV[S[3]].n;
    const opened = new Promise(r => { g.onload = r; });
    document.body.appendChild(g);
    await opened;
    const at = g.contentWindow.document.getElementById("pos").textContent;
    if (at !== "4 / " + S.length) bad("index.html#e" + EV[S[3]].n + " opens at " + at);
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


def browser_cmd(browser, profile):
    cmd = [browser, "--headless", "--disable-gpu", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--user-data-dir=" + profile, "--allow-file-access-from-files"]
    if os.geteuid() == 0:
        cmd.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root
    return cmd


def browse(browser, page, profile):
    cmd = browser_cmd(browser, profile) + ["--virtual-time-budget=120000", "--dump-dom",
                                           "file://" + page]
    r = subprocess.run(cmd, capture_output=True, text=True, errors="replace", timeout=600)
    m = re.search(r"RESULT (\{.*?\})</pre>", r.stdout, re.S)
    if not m:
        return None, r.stderr[-1500:]
    return json.loads(m.group(1).replace("&quot;", '"').replace("&amp;", "&")
                      .replace("&lt;", "<").replace("&gt;", ">")), r.stderr


def screenshot(browser, page, path, profile):
    cmd = browser_cmd(browser, profile) + ["--window-size=1280,900", "--hide-scrollbars",
                                           "--virtual-time-budget=5000",
                                           "--screenshot=" + path, "file://" + page]
    subprocess.run(cmd, capture_output=True, timeout=300)
    return read_png(path) if os.path.exists(path) else None


def first_view_drawn(browser, out, tmp, name):
    """Pixels of the first view that come from the pictures: the page with its
    PNG files against the same page without them."""
    blank = out + "-blank"
    shutil.copytree(out, blank)
    for n in os.listdir(blank):
        if n.endswith(".png"):
            os.remove(os.path.join(blank, n))
    shots = []
    for folder in (out, blank):
        shots.append(screenshot(browser, os.path.join(folder, "index.html"),
                                os.path.join(tmp, "shot-%s-%d.png" % (name.replace(" ", "-"),
                                                                      len(shots))),
                                os.path.join(tmp, "profile-shot-%s-%d" % (name, len(shots)))))
    if None in shots or shots[0][:2] != shots[1][:2]:
        return None
    differ = 0
    for a, b in zip(shots[0][2], shots[1][2]):
        if a != b:
            differ += sum(1 for x in range(0, len(a), 4) if a[x:x + 3] != b[x:x + 3])
    return differ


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
        # A 720x480 DVD track whose every third unit is broken: its own
        # canvas on the stage, and damaged events among the items.
        subprocess.run([sys.executable, os.path.join(HERE, "make_vobsub.py"),
                        os.path.join(tmp, "ntsc"), "7", "--broken=3", "--size=720x480"],
                       check=True)
        ntsc = os.path.join(tmp, "ntsc.idx")
        wide = None
        if shutil.which("ffmpeg"):
            # The DVD example beside 16:9 PAL video (pixels 64:45) in Matroska:
            # its 720x576 canvas is drawn 16:9 wide.
            wide = os.path.join(tmp, "wide.mkv")
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=black:s=720x576:d=8:r=25", "-i",
                            os.path.join(examples, "vobsub", "spumux.idx"), "-map", "0:v",
                            "-map", "1:s", "-c:v", "mpeg2video", "-aspect", "16:9", "-c:s",
                            "copy", wide], check=True)
        samples = os.path.join(TOP, "..", "shared", "samples", "dvb")
        live = os.path.join(samples, "libdvbsubdec_tnt-uhf33-570MHz-2019-01-22_subtitle_pid_140.ts")
        # name, input, whether the first view must show a picture
        inputs = [("pgs", os.path.join(examples, "pgs", "subdec-hd.sup")),
                  ("pgs two", os.path.join(examples, "pgs", "two-objects.sup")),
                  ("vobsub", os.path.join(examples, "vobsub", "spumux.idx")),
                  ("dvd ntsc damaged", ntsc),
                  ("dvd 16:9", wide),
                  ("ass", os.path.join(examples, "mkv", "ass.mks"))]
        if os.path.exists(live):
            inputs.append(("dvb live", live))  # a broadcast: page updates and clearing pages
        else:
            print("no broadcast DVB sample (%s): the long DVB track stands in" % live)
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
            if path is None:
                print("ffmpeg absent: no %s track" % name)
                continue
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
            if name == "dvd ntsc damaged":
                check(res["damaged"] == 3 and res["canvases"] == ["720x480"], name,
                      "%r damaged items on canvases %r, want 3 on 720x480" %
                      (res["damaged"], res["canvases"]))
            if name == "pgs":
                check(res["canvases"] == ["1920x1080"], name, "canvases %r" % res["canvases"])
            check(res.get("wide", 0) == (res["shown"] if name == "dvd 16:9" else 0), name,
                  "%r events drawn with the video's pixel shape" % res.get("wide"))
            if name == "dvd 16:9":
                video = load_events(out)["track"].get("video", {})
                check(video.get("sample_aspect") == {"num": 64, "den": 45}, name,
                      "track.video %r" % video)
            drawn = None
            if name in ("pgs", "vobsub", "dvb live", "long dvb"):
                drawn = first_view_drawn(browser, out, tmp, name)
                check(drawn is not None and drawn >= 200, name,
                      "the first view shows no picture (%r pixels from the pictures)" % drawn)
            print("%-8s %4d events, %4d shown, %4d pictures and %4d thumbnails loaded, "
                  "navigation %s%s" %
                  (name, res["events"], res["shown"], res["pictures"], res["thumbs"],
                   "ok" if not res["problems"] else "FAILED",
                   "" if drawn is None else ", first view: %d pixels of pictures" % drawn))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
