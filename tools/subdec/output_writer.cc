// SPDX-License-Identifier: BSD-2-Clause
#include "output_writer.h"

#include <cerrno>
#include <cstring>

#include "png_write.h"
#include "text_track.h"

namespace tool {

namespace {

// Thumbnails fit this box, made of the part of the picture that shows
// something; a picture that is all visible and inside it is its own.
constexpr int kThumbWidth = 240, kThumbHeight = 64;

// Quotes and escapes a string for the JSON put together by hand below, so an input name with a
// quote or backslash in it does not break events.json.
std::string JsonString(const std::string &s) { return JsonText(nlohmann::json(s), -1); }

}  // namespace

OutputWriter::OutputWriter(OutputDir *dir, const TrackSummary &summary, bool images)
    : dir_(dir), summary_(summary), images_(images) {}

// Closes what End did not, after a failed or interrupted run. End sets the pointers to null, so no
// file is closed twice.
OutputWriter::~OutputWriter() {
  for (FILE *f : {json_, html_, srt_})
    if (f != nullptr) fclose(f);
}

// A null stream counts as success. The data may stay in the stdio buffer, so a full disk can show
// up only at a later call or at the fclose in End.
bool OutputWriter::Put(FILE *f, const std::string &text) {
  if (f == nullptr) return true;
  if (fwrite(text.data(), 1, text.size(), f) != text.size()) {
    error_ = "cannot write to output folder " + dir_->target() + ": " + strerror(errno);
    return false;
  }
  return true;
}

bool OutputWriter::Begin() {
  const Track &t = *summary_.track;
  json_ = fopen(dir_->PathOf("events.json").c_str(), "wb");
  html_ = fopen(dir_->PathOf("index.html").c_str(), "wb");
  const bool has_text = t.family == Family::kAss || IsPlainTextTrack(t);
  if (has_text) srt_ = fopen(dir_->PathOf("subtitles.srt").c_str(), "wb");
  if (json_ == nullptr || html_ == nullptr || (has_text && srt_ == nullptr)) {
    error_ = "cannot write to output folder " + dir_->target() + ": " + strerror(errno);
    return false;
  }
  // The track's own fields first, the events, then what is known only at
  // the end (the counts).
  nlohmann::json track = TrackJson(t);
  if (!summary_.palette.is_null()) track["palette"] = summary_.palette;
  std::string text = "{\n  \"generator\": \"subdec\",\n  \"schema_version\": " +
                     std::to_string(kEventsSchemaVersion) +
                     ",\n  \"input\": " + JsonString(summary_.input) +
                     ",\n  \"track\": " + JsonText(track, -1) + ",\n  \"events\": [";
  return Put(json_, text) && Put(html_, IndexHtmlHead(summary_));
}

bool OutputWriter::WritePictures(Event *ev) {
  for (size_t i = 0; i < ev->pictures.size(); ++i) {
    Picture &pic = ev->pictures[i];
    if (images_ && pic.width > 0 && pic.height > 0) {
      char name[48];
      if (ev->pictures.size() == 1)
        snprintf(name, sizeof name, "event-%05d", ev->number);
      else
        snprintf(name, sizeof name, "event-%05d-%zu", ev->number, i + 1);
      const std::string base = name;
      std::string error;
      if (!WritePng(dir_->PathOf(base + ".png"), pic, &error)) {
        error_ = error;
        return false;
      }
      pic.png = base + ".png";
      pic.thumb = pic.png;
      Picture visible = VisiblePart(pic);
      if (visible.width != pic.width || visible.height != pic.height || pic.width > kThumbWidth ||
          pic.height > kThumbHeight) {
        Picture small = Thumbnail(visible, kThumbWidth, kThumbHeight);
        if (!WritePng(dir_->PathOf(base + ".thumb.png"), small, &error)) {
          error_ = error;
          return false;
        }
        pic.thumb = base + ".thumb.png";
      }
      ++pictures_;
    }
    // Written or not, the pixels are not needed any more.
    std::vector<uint8_t>().swap(pic.rgba);
  }
  return true;
}

bool OutputWriter::Add(Event &&ev) {
  if (!WritePictures(&ev)) return false;
  if (ev.damaged) ++damaged_;
  std::string item = JsonText(EventJson(ev), 2);
  // Indented one level deeper, inside the "events" list.
  std::string indented = events_ == 0 ? "\n    " : ",\n    ";
  // Raw line breaks come only from the layout, since JSON escapes those inside strings, so no text
  // is altered. The comma goes before an item, which leaves none after the last.
  for (char c : item) {
    indented += c;
    if (c == '\n') indented += "    ";
  }
  ++events_;
  if (!Put(json_, indented) || !Put(html_, IndexHtmlEvent(ev))) return false;
  if (srt_ != nullptr) {
    // The number is used up only when there is a cue: if the second of three events gives none,
    // the cues are still numbered 1 and 2.
    const std::string cue = SrtCue(cues_ + 1, ev);
    if (!cue.empty()) {
      ++cues_;
      if (!Put(srt_, cue)) return false;
    }
  }
  return true;
}

bool OutputWriter::End() {
  const Track &t = *summary_.track;
  nlohmann::json tail;
  tail["packets"] = t.packet_count;
  tail["events"] = events_;
  tail["pictures"] = pictures_;
  tail["damaged"] = damaged_;
  if (t.first_ms != kNoTime) tail["first_ms"] = t.first_ms;
  if (t.last_ms != kNoTime) tail["last_ms"] = t.last_ms;
  std::string text = events_ == 0 ? "],\n" : "\n  ],\n";
  text += "  \"summary\": " + JsonText(tail, -1) + "\n}\n";
  if (!Put(json_, text) || !Put(html_, IndexHtmlTail(summary_, events_))) return false;
  bool ok = true;
  for (FILE **f : {&json_, &html_, &srt_}) {
    if (*f != nullptr && fclose(*f) != 0) ok = false;
    *f = nullptr;
  }
  if (!ok) error_ = "cannot write to output folder " + dir_->target() + ": " + strerror(errno);
  return ok;
}

}  // namespace tool
