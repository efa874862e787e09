// SPDX-License-Identifier: BSD-2-Clause
// The review page: one event at a time on a stage of its own canvas's size
// and shape (pictures at their positions, scaled to the window), a paged
// strip of thumbnails, and keyboard navigation; damaged events in red. The event list is data
// inside the page, written as the events come; the page needs no network and no server.
#include <cstdio>
#include <string>

#include "cli_options.h"
#include "report.h"
#include "text_format.h"

namespace tool {

namespace {

// JSON inside <script>: "</" would end the element.
std::string ScriptSafe(std::string json) {
  // JSON can hold "</" only inside a string, where "\/" is a valid escape for "/", so the script
  // reads back the same text: "</i>" is written as "<\/i>". The step of 3 passes over the three
  // characters just put in. Run this on finished JSON text, since escaping a value before it is
  // dumped would double the backslash.
  for (size_t at = 0; (at = json.find("</", at)) != std::string::npos; at += 3)
    json.replace(at, 2, "<\\/");
  return json;
}

// Lines of an event's log the page shows; the rest are counted.
constexpr size_t kPageLogLines = 20;

// The class names and ids here are shared with kScript and IndexHtmlHead, so a rename has to be
// made in all three. The stage is sized by --ratio, which show() sets to text such as
// "1024.000/576". It is pasted as it stands into both the width formula and aspect-ratio, so it
// must stay a plain "width/height" that reads correctly after a multiplication sign. The width
// formula limits the stage by window height too, leaving 18em for the other parts of the page.
const char kStyle[] = R"CSS(<style>
body{font-family:sans-serif;background:#222;color:#ddd;margin:0 1em}
h1{font-size:120%;margin:.6em 0 .2em}
#track{font-size:90%;color:#aaa;margin-bottom:.5em}
#timeline{position:relative;height:22px;background:#111;border:1px solid #555;margin:.4em 0;
cursor:pointer}
#timeline .m{position:absolute;top:3px;bottom:3px;min-width:2px;background:#69c}
#timeline .m.forced{background:#fc6}#timeline .m.dmg{background:#e33}
#timeline .m.cur{top:0;bottom:0;outline:2px solid #fff}
#nav{display:flex;gap:.5em;align-items:center;margin:.4em 0}
#nav button{background:#444;color:#ddd;border:1px solid #666;padding:.2em .7em}
#nav button.on{background:#369}
#meta{font-size:90%;min-height:1.3em}
.bad{color:#f66;font-weight:bold}.forced{color:#fc6;font-weight:bold}
#stage{position:relative;overflow:hidden;width:min(100%,calc((100vh - 18em) * var(--ratio)));
aspect-ratio:var(--ratio);border:1px solid #555;
background:repeating-conic-gradient(#3a3a3a 0 25%,#2e2e2e 0 50%) 0 0/16px 16px}
#stage.dmg{border-color:#e33;box-shadow:0 0 0 2px #e33}
#stage img{position:absolute;image-rendering:pixelated}
#stage img.dmg{outline:2px dashed #e33;outline-offset:-1px}
#stage .text{position:absolute;left:0;right:0;bottom:6%;text-align:center;white-space:pre-wrap;
font-size:150%;color:#fff;text-shadow:0 0 3px #000,0 0 3px #000}
#stage .note{position:absolute;left:0;right:0;top:45%;text-align:center;color:#999}
#log{font-size:80%;color:#f99;white-space:pre-wrap;margin:.3em 0;max-height:8em;overflow:auto}
#strip{display:flex;flex-wrap:wrap;gap:4px;margin:.5em 0}
#strip .th{min-width:96px;max-width:252px;height:84px;border:2px solid #444;background:#111;
position:relative;overflow:hidden;cursor:pointer;font-size:70%;display:flex;flex-direction:column}
#strip .th.cur{border-color:#9cf}#strip .th.dmg{border-color:#a33}
#strip .th .pic{flex:1;display:flex;align-items:center;justify-content:center;padding:2px;
background:repeating-conic-gradient(#2a2a2a 0 25%,#202020 0 50%) 0 0/8px 8px}
#strip .th img{max-width:240px;max-height:56px;display:block}
#strip .th span{color:#aaa;padding:0 3px;white-space:nowrap}
#strip .th .f{color:#fc6;font-weight:bold}#strip .th .d{color:#f66;font-weight:bold}
#strip .th .t{padding:2px;white-space:pre-wrap;color:#ccc;max-height:60px;overflow:hidden}
#pages{font-size:85%}
</style>
)CSS";

// The events that show something, and the damaged ones, are the page's
// items; a clearing event is the end of what was on screen, not an item of
// its own.
const char kScript[] = R"JS(<script>
"use strict";
var PAGE = 48;  // items per strip page; var: tools may read it
var SHOWN = [];  // indexes into EV of the events that show something
for (let i = 0; i < EV.length; i++)
  if (EV[i].p.length || (EV[i].t !== undefined && EV[i].t !== "") || EV[i].d) SHOWN.push(i);
let cur = 0, zoom = false;
const $ = id => document.getElementById(id);
function time(ms) {
  if (ms === null) return "-";
  const neg = ms < 0; if (neg) ms = -ms;
  const p = (v, n) => String(v).padStart(n, "0");
  return (neg ? "-" : "") + Math.floor(ms / 3600000) + ":" + p(Math.floor(ms / 60000) % 60, 2) +
    ":" + p(Math.floor(ms / 1000) % 60, 2) + "." + p(ms % 1000, 3);
}
function dur(ev) { return ev.s !== null && ev.e !== null ? ((ev.e - ev.s) / 1000).toFixed(2) + " s" : "?"; }
function pct(part, whole) { return (100 * part / whole).toFixed(4) + "%"; }
function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}
// The canvas an event's pictures are placed on: the one the decoder names,
// else (never assumed) the smallest from the top left that holds them all.
function canvas(ev) {
  if (ev.dw > 0 && ev.dh > 0) return {w: ev.dw, h: ev.dh, known: true, sar: sar(ev.dw, ev.dh)};
  const w = Math.max(1, ...ev.p.map(p => p.x + p.w)), h = Math.max(1, ...ev.p.map(p => p.y + p.h));
  return {w: w, h: h, known: false, sar: 1};
}
// The shape of a canvas's pixels: the video's, when the canvas is the
// video's picture (a DVD sub-picture on 16:9 video is drawn 16:9 wide).
function sar(w, h) { return TRACK.sar && w === TRACK.vw && h === TRACK.vh ? TRACK.sar : 1; }
// The display area shown: the whole canvas, or with zoom the box around the
// event's pictures and a margin.
function area(ev, dw, dh) {
  const ps = ev.p.filter(p => p.w > 0 && p.h > 0);
  if (!zoom || !ps.length) return {x: 0, y: 0, w: dw, h: dh};
  let x0 = Math.min(...ps.map(p => p.x)), y0 = Math.min(...ps.map(p => p.y));
  let x1 = Math.max(...ps.map(p => p.x + p.w)), y1 = Math.max(...ps.map(p => p.y + p.h));
  const m = Math.round(0.03 * Math.max(dw, dh));
  x0 = Math.max(0, x0 - m); y0 = Math.max(0, y0 - m);
  x1 = Math.min(dw, x1 + m); y1 = Math.min(dh, y1 + m);
  if (x1 <= x0 || y1 <= y0) return {x: 0, y: 0, w: dw, h: dh};
  return {x: x0, y: y0, w: x1 - x0, h: y1 - y0};
}
function show(k) {
  if (SHOWN.length === 0) return;
  cur = Math.max(0, Math.min(SHOWN.length - 1, k));
  const ev = EV[SHOWN[cur]];
  const c = canvas(ev), dw = c.w, dh = c.h;
  const a = area(ev, dw, dh);
  const stage = $("stage");
  // A text event has no canvas: the stage keeps the shape it had.
  if (ev.p.length) stage.style.setProperty("--ratio", (a.w * c.sar).toFixed(3) + "/" + a.h);
  stage.classList.toggle("dmg", !!ev.d);
  stage.replaceChildren();
  for (const p of ev.p) {
    if (!p.png) continue;
    const img = el("img", p.d ? "dmg" : "");
    img.src = p.png;
    img.alt = "";
    img.style.left = pct(p.x - a.x, a.w); img.style.top = pct(p.y - a.y, a.h);
    img.style.width = pct(p.w, a.w); img.style.height = pct(p.h, a.h);
    stage.appendChild(img);
  }
  if (ev.t !== undefined) stage.appendChild(el("div", "text", ev.t));
  else if (!ev.p.length) stage.appendChild(el("div", "note", "nothing decoded"));
  else if (!ev.p.some(p => p.png)) stage.appendChild(el("div", "note", "pictures not written"));
  const meta = $("meta");
  meta.replaceChildren();
  let line = "#" + ev.n + "  " + time(ev.s) + " \u2192 " + time(ev.e) + " (" + dur(ev) + ")";
  for (const p of ev.p)
    line += "  " + p.w + "\u00d7" + p.h + " at (" + p.x + "," + p.y + ")";
  if (ev.p.length) line += " on " + dw + "\u00d7" + dh + (c.known ? "" : " (canvas unknown)") +
    (c.sar !== 1 ? " (pixels " + TRACK.sart + ")" : "");
  if (ev.cs) line += "  " + ev.cs;
  if (ev.fr) line += "  " + ev.fr + " fps";
  meta.appendChild(el("span", "", line));
  if (ev.p.some(p => p.f)) meta.appendChild(el("span", "forced", "  forced"));
  if (ev.d) meta.appendChild(el("span", "bad", "  damaged (result " + ev.r + ")"));
  $("log").textContent = ev.l.join("\n") +
    (ev.ln > ev.l.length ? "\n\u2026 " + (ev.ln - ev.l.length) + " more in events.json" : "");
  $("pos").textContent = (cur + 1) + " / " + SHOWN.length;
  strip();
  for (const m of $("timeline").children) m.classList.toggle("cur", Number(m.dataset.k) === cur);
  if (location.hash !== "#e" + ev.n) history.replaceState(null, "", "#e" + ev.n);
}
let stripPage = -1;
function strip() {
  const page = Math.floor(cur / PAGE);
  const box = $("strip");
  if (page !== stripPage) {
    stripPage = page;
    box.replaceChildren();
    for (let k = page * PAGE; k < Math.min(SHOWN.length, (page + 1) * PAGE); k++) {
      const ev = EV[SHOWN[k]];
      const th = el("div", "th" + (ev.d ? " dmg" : ""));
      th.dataset.k = k;
      const pic = el("div", "pic");
      const first = ev.p.find(p => p.thumb);
      if (first) { const img = el("img"); img.src = first.thumb; img.alt = ""; pic.appendChild(img); }
      else pic.appendChild(el("div", "t", ev.t !== undefined ? ev.t : ""));
      th.appendChild(pic);
      const label = el("span", "", "#" + ev.n + " " + time(ev.s) + " \u00b7 " + dur(ev));
      if (ev.p.some(p => p.f)) label.appendChild(el("b", "f", " F"));
      if (ev.d) label.appendChild(el("b", "d", " D"));
      th.appendChild(label);
      th.title = "#" + ev.n + (ev.p.some(p => p.f) ? " forced" : "") + (ev.d ? " damaged" : "");
      th.onclick = () => show(k);
      box.appendChild(th);
    }
    $("pages").textContent = "page " + (page + 1) + " of " + Math.ceil(SHOWN.length / PAGE) +
      " (PageUp/PageDown)";
  }
  for (const th of box.children) th.classList.toggle("cur", Number(th.dataset.k) === cur);
}
// The whole track as marks over time: forced in amber, damaged in red.
function timeline() {
  const bar = $("timeline");
  const times = SHOWN.map(i => EV[i]).filter(ev => ev.s !== null);
  if (!times.length) { bar.style.display = "none"; return; }
  const t0 = Math.min(...times.map(ev => ev.s));
  const t1 = Math.max(...times.map(ev => ev.e !== null ? ev.e : ev.s));
  const span = Math.max(1, t1 - t0);
  SHOWN.forEach((i, k) => {
    const ev = EV[i];
    if (ev.s === null) return;
    const m = el("div", "m" + (ev.d ? " dmg" : ev.p.some(p => p.f) ? " forced" : ""));
    m.dataset.k = k;
    m.style.left = pct(ev.s - t0, span);
    m.style.width = pct(Math.max(0, (ev.e !== null ? ev.e : ev.s) - ev.s), span);
    m.title = "#" + ev.n + " " + time(ev.s);
    m.onclick = e => { e.stopPropagation(); show(k); };
    bar.appendChild(m);
  });
  // A click between marks goes to the event nearest in time.
  bar.onclick = e => {
    const r = bar.getBoundingClientRect();
    const t = t0 + (e.clientX - r.left) / r.width * span;
    let best = 0;
    SHOWN.forEach((i, k) => {
      if (Math.abs(EV[i].s - t) < Math.abs(EV[SHOWN[best]].s - t)) best = k;
    });
    show(best);
  };
}
function fromHash() {
  const m = /^#e(\d+)$/.exec(location.hash);
  if (!m) return 0;
  const n = Number(m[1]);
  const k = SHOWN.findIndex(i => EV[i].n >= n);
  return k < 0 ? SHOWN.length - 1 : k;
}
function toggleZoom() {
  zoom = !zoom;
  $("zoom").classList.toggle("on", zoom);
  show(cur);
}
document.addEventListener("keydown", e => {
  if (e.altKey || e.ctrlKey || e.metaKey) return;
  const step = {ArrowRight: 1, ArrowDown: 1, j: 1, n: 1, " ": 1, ArrowLeft: -1, ArrowUp: -1,
                k: -1, p: -1, PageDown: PAGE, PageUp: -PAGE}[e.key];
  if (step !== undefined) show(cur + step);
  else if (e.key === "Home") show(0);
  else if (e.key === "End") show(SHOWN.length - 1);
  else if (e.key === "z") toggleZoom();
  else return;
  e.preventDefault();
});
window.addEventListener("hashchange", () => show(fromHash()));
$("prev").onclick = () => show(cur - 1);
$("next").onclick = () => show(cur + 1);
$("zoom").onclick = toggleZoom;
$("summary").textContent = TRACK.summary + ", " + SHOWN.length + " shown";
if (SHOWN.length === 0) $("meta").textContent = "nothing shown";
timeline();
show(fromHash());
</script>
)JS";

}  // namespace

// Gives the same form as time() in kScript, so change both together: -3723004 becomes
// "-1:02:03.004". Hours are neither padded nor wrapped at 24. The sign is taken off first because
// division and remainder of a negative number would put a minus into several of the fields.
std::string FormatTime(int64_t ms) {
  // Tested before any arithmetic, so that the marker for an unknown time is not printed as a time.
  if (ms == kNoTime) return "-";
  const char *sign = ms < 0 ? "-" : "";
  if (ms < 0) ms = -ms;
  char text[48];
  snprintf(text, sizeof text, "%s%lld:%02lld:%02lld.%03lld", sign,
           static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
           static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

// Writes the page up to the opening of the EV array and leaves that array open. The caller must
// follow it with the IndexHtmlEvent texts in track order and then one IndexHtmlTail, which closes
// the array and the script element. Splitting the page this way lets events be written as they
// come, without keeping them. summary.track is dereferenced at once and must not be null.
std::string IndexHtmlHead(const TrackSummary &summary) {
  const Track &t = *summary.track;
  // The policy has to name 'unsafe-inline' for style and script because both are part of the page
  // itself; without it the browser would refuse to run them. The file: source is there for pages
  // opened straight from disk. The input name goes through MarkupEscape since a path may hold
  // characters such as & or <.
  std::string h =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
      // Only what lies beside the page: no request leaves the machine.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "img-src 'self' file:; style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
      "<title>subdec: " +
      MarkupEscape(summary.input) + "</title>\n" + kStyle + "</head><body>\n";
  // The elements stay empty here because kScript fills them by id; an id missing from this markup
  // would make the script stop with an error. The summary span waits for the event count, which is
  // not known until the tail is written. The stage starts at 16:9 and keeps that shape until an
  // event with pictures is shown, so a text track stays at 16:9 throughout.
  h += "<h1>" + MarkupEscape(summary.input) + "</h1>\n<div id=\"track\">stream " +
       std::to_string(t.number) + ": " + MarkupEscape(t.codec) +
       (t.language.empty() ? "" : " (" + MarkupEscape(t.language) + ")") +
       " &nbsp; <span id=\"summary\"></span></div>\n"
       "<div id=\"timeline\" title=\"the whole track\"></div>\n"
       "<div id=\"nav\"><button id=\"prev\" title=\"previous (\u2190)\">\u2190</button>"
       "<span id=\"pos\"></span><button id=\"next\" title=\"next (\u2192)\">\u2192</button>"
       "<button id=\"zoom\" title=\"zoom to the pictures (z)\">zoom</button>"
       "<span style=\"font-size:80%;color:#888\">keys: \u2190 \u2192 (j k), PageUp PageDown, "
       "Home End, z zoom; the bar above: the whole track, click to jump</span></div>\n"
       "<div id=\"meta\"></div>\n<div id=\"stage\" style=\"--ratio:16/9\"></div>\n"
       "<div id=\"log\"></div>\n<div id=\"pages\"></div>\n<div id=\"strip\"></div>\n"
       "<script>\nvar EV = [\n";
  return h;
}

// Makes one element of the EV array. The short keys keep the page small when a track has thousands
// of events, and kScript reads them by these exact names. Some keys may be absent and the script
// tests for those, but it uses "p" and "l" without a test, so these two must be arrays even when
// empty.
std::string IndexHtmlEvent(const Event &ev) {
  nlohmann::json e;
  // The number is also the address of the event in the page, as in "#e12". fromHash() picks the
  // first shown event whose number is not below the one asked for, so numbers must rise along the
  // array: with 3 and 5 shown, "#e4" opens 5.
  e["n"] = ev.number;
  // The script compares times with null. An event without a start gets no mark on the timeline but
  // stays in the strip, and one without an end gets a mark of the minimum width.
  e["s"] = ev.start_ms == kNoTime ? nlohmann::json(nullptr) : nlohmann::json(ev.start_ms);
  e["e"] = ev.end_ms == kNoTime ? nlohmann::json(nullptr) : nlohmann::json(ev.end_ms);
  // Written even when unknown. Unless both are above 0, canvas() takes the smallest area from the
  // top left that holds the pictures: one at x 100 and 200 wide gives a width of 300, and the page
  // says that the canvas is unknown.
  e["dw"] = ev.display_width;
  e["dh"] = ev.display_height;
  nlohmann::json pictures = nlohmann::json::array();
  for (const Picture &p : ev.pictures) {
    nlohmann::json pj = {{"x", p.x},      {"y", p.y},      {"w", p.width},
                         {"h", p.height}, {"f", p.forced}, {"d", p.damaged}};
    // A null name makes show() skip the picture. When none of an event's pictures has a file, the
    // stage says "pictures not written", while size and position still appear in the line above
    // it.
    pj["png"] = p.png.empty() ? nlohmann::json(nullptr) : nlohmann::json(p.png);
    pj["thumb"] = p.thumb.empty() ? nlohmann::json(nullptr) : nlohmann::json(p.thumb);
    pictures.push_back(std::move(pj));
  }
  e["p"] = std::move(pictures);
  // The key is left out for bitmap events, since the script tells the two kinds apart by whether
  // "t" is defined. A text event with empty text still has the key, but it is not listed unless it
  // is damaged.
  if (ev.is_text) e["t"] = ev.text;
  // Damage puts an event on the page even if it has nothing to show; the stage then reads "nothing
  // decoded" when it is a bitmap event without pictures.
  e["d"] = ev.damaged;
  if (ev.matrix >= 0 && ev.range >= 0 && !ev.pictures.empty())
    e["cs"] = std::string(MatrixName(static_cast<uint32_t>(ev.matrix))) + " " +
              RangeName(static_cast<uint32_t>(ev.range));
  if (ev.frame_rate_num != 0 && ev.frame_rate_den != 0) {
    char rate[32];
    // The cast avoids whole-number division: 24000 over 1001 gives "23.976" and not 23. It is sent
    // as text so that the page prints exactly three decimals.
    snprintf(rate, sizeof rate, "%.3f", static_cast<double>(ev.frame_rate_num) / ev.frame_rate_den);
    e["fr"] = rate;
  }
  e["r"] = ev.result;
  nlohmann::json log = nlohmann::json::array();
  // Only the first 20 lines go into the page, so that a badly damaged track does not swell it.
  for (size_t i = 0; i < ev.log.size() && i < kPageLogLines; ++i) log.push_back(ev.log[i].text);
  e["l"] = std::move(log);
  // The full count, not the number of lines kept: with 50 lines logged the page shows 20 and adds
  // "30 more in events.json".
  e["ln"] = ev.log.size();
  // Each element ends in a comma, the last one too, because the writer cannot know which event is
  // the last. JavaScript ignores one trailing comma in an array literal, so EV.length stays right,
  // and a track without events gives a valid empty array.
  return ScriptSafe(JsonText(e, -1)) + ",\n";
}

// Closes the EV array, defines TRACK and adds kScript, in that order, because the script reads
// both variables as soon as it runs. The events argument is the count the caller gives; the script
// adds its own count of shown events after it, which is lower when some events only clear the
// screen.
std::string IndexHtmlTail(const TrackSummary &summary, size_t events) {
  const Track &t = *summary.track;
  nlohmann::json track;
  track["summary"] =
      std::to_string(events) + " events from " + std::to_string(t.packet_count) + " packets";
  // The video's pixel shape, for canvases that are its picture.
  if (t.video_sar_num > 0 && t.video_sar_den > 0 && t.video_sar_num != t.video_sar_den) {
    // Written only when pixels are not square; without these keys sar() returns 1. The script
    // stretches a canvas only if its size equals the video's, so both sizes are needed for the
    // comparison. For 720x576 video with 64:45 pixels, "sar" is about 1.422 and the stage ratio
    // becomes 1024.000/576, which is 16:9.
    track["vw"] = t.video_width;
    track["vh"] = t.video_height;
    track["sar"] = static_cast<double>(t.video_sar_num) / t.video_sar_den;
    // The exact fraction, for the line of details under the buttons; the rounded number above it
    // is for the layout only.
    track["sart"] = std::to_string(t.video_sar_num) + ":" + std::to_string(t.video_sar_den);
  }
  // var: tools that load the page may read it.
  return "];\nvar TRACK = " + ScriptSafe(JsonText(track, -1)) + ";\n</script>\n" + kScript +
         "</body></html>\n";
}

}  // namespace tool
