// SPDX-License-Identifier: BSD-2-Clause
// ASS/SSA: every packet goes to the parser together with the script header,
// rebuilt into the "Dialogue:" line that the script itself would hold.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decoders.h"
#include "player/driver_ass.h"

namespace tool {

namespace {

// Reads H:MM:SS.cc into milliseconds: "0:01:02.50" gives (60 + 2) * 1000 + 50 * 10 = 62500. Unless
// all four numbers are read the result is kNoTime, which tells the caller to keep the time it has.
int64_t ParseAssTime(const char *text) {
  unsigned h = 0, m = 0, s = 0, cs = 0;
  while (*text == ' ') ++text;
  if (sscanf(text, "%u:%u:%u.%u", &h, &m, &s, &cs) != 4) return kNoTime;
  return ((static_cast<int64_t>(h) * 60 + m) * 60 + s) * 1000 + static_cast<int64_t>(cs) * 10;
}

// An empty or non-numeric field counts as 0, as atoi returns it.
int ToInt(const char *text) { return atoi(text); }

std::string Trimmed(const char *text) {
  std::string s = text;
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  size_t start = s.find_first_not_of(' ');
  return start == std::string::npos ? "" : s.substr(start);
}

}  // namespace

// Emits one event for each packet, also when the parser fails or gives no dialog; such an event
// keeps the packet's times and the track's size. False is returned only for a failed set-up,
// before any packet is read.
bool DecodeAss(const Track &track, DecodeContext &ctx, std::string *error) {
  if (track.extradata.empty()) {
    *error = "the ASS stream has no script header";
    return false;
  }
  player::AssDriver driver(track.extradata);
  if (!driver.ok()) {
    *error = "cannot create the ASS parser";
    return false;
  }
  while (const Packet *packet = ctx.NextPacket()) {
    const Packet &pkt = *packet;
    Event ev;
    ev.is_text = true;
    ev.start_ms = pkt.pts_ms;
    ev.display_width = track.video_width;
    ev.display_height = track.video_height;

    // Begin and End enclose just this Decode call, so the event gets the log lines of its own
    // packet.
    ctx.log->Begin();
    ev.result = driver.Decode(pkt);
    ev.log = ctx.log->End();
    ev.damaged = ev.result != 0 || HasErrorLine(ev.log);
    ev.end_ms = driver.end_ms();
    ev.raw = driver.line();

    const AssDialog *dialog = driver.dialog();
    if (dialog != nullptr) {
      for (int f = 0; f < 9; ++f) {
        const char *slot = dialog->aszField[f];
        // Kept as delivered, spaces included; the trimmed and numeric members below are read from
        // the same slots.
        ev.fields.push_back(std::string(slot, strnlen(slot, sizeof dialog->aszField[f])));
      }
      ev.layer = ToInt(dialog->aszField[0]);
      int64_t start = ParseAssTime(dialog->aszField[1]);
      int64_t end = ParseAssTime(dialog->aszField[2]);
      // A time that cannot be read leaves the one set above from the packet or the driver.
      if (start != kNoTime) ev.start_ms = start;
      if (end != kNoTime) ev.end_ms = end;
      ev.style = Trimmed(dialog->aszField[3]);
      ev.name = Trimmed(dialog->aszField[4]);
      ev.margin_l = ToInt(dialog->aszField[5]);
      ev.margin_r = ToInt(dialog->aszField[6]);
      ev.margin_v = ToInt(dialog->aszField[7]);
      ev.effect = Trimmed(dialog->aszField[8]);
    }
    // The script's PlayResX/PlayResY (script-info keys 12 and 11) size the canvas.
    const AssParseHand *hand = driver.hand();
    if (hand->ppszScriptInfo != nullptr) {
      const char *res_x = hand->ppszScriptInfo[12], *res_y = hand->ppszScriptInfo[11];
      // Both values must be positive, or the track's video size stays: width and height are
      // replaced only as a pair.
      if (res_x != nullptr && res_y != nullptr && atoi(res_x) > 0 && atoi(res_y) > 0) {
        ev.display_width = atoi(res_x);
        ev.display_height = atoi(res_y);
      }
    }
    // The text comes apart from the nine fields, with its own length; without it ev.text stays
    // empty.
    if (driver.text() != nullptr)
      ev.text.assign(driver.text(), static_cast<size_t>(driver.text_length()));
    ctx.Emit(std::move(ev));
  }
  return true;
}

}  // namespace tool
