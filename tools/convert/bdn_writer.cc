// SPDX-License-Identifier: BSD-2-Clause
#include "bdn_writer.h"

#include <png.h>

#include <cstdio>

#include "tools/subdec/text_format.h"

namespace conv {

namespace {

// Turns captions into PNG pictures and the BDN XML that lists them. BdnWriter::Add flattens a
// caption to one picture, has EncodePng compress it into memory through this libpng callback, and
// keeps only its times, place and file name. Finish builds the XML from those entries, so it
// belongs after the last Add; WriteBdn runs the whole sequence for a finished track. Times go
// through TimeCode at a rate that is given, taken from the source or guessed from the canvas
// height.
void Append(png_structp png, png_bytep data, png_size_t size) {
  auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// Append has already stored the bytes. A null callback would not do, as libpng would then use its
// default flush, which takes the io pointer for a FILE.
void Flush(png_structp) {}

// Heights between the standard ones go to the next larger format: 500 lines give 576i.
const char *VideoFormat(int height) {
  if (height > 720) return "1080p";
  if (height > 576) return "720p";
  if (height > 480) return "576i";
  return "480i";
}

}  // namespace

// Only the exact heights count; 580 lines already get the default rate.
FrameRate RateFor(int height) {
  if (height == 576) return FrameRate{25, 1, 25, "25"};
  if (height == 480) return FrameRate{30000, 1001, 30, "29.97"};
  return FrameRate{};
}

std::string TimeCode(int64_t ms, const FrameRate &rate) {
  if (ms < 0) ms = 0;
  // Adding half a frame rounds to the nearest one. At 23.976, 10010 ms is (10010 * 24000 + 500500)
  // / 1001000 = 240 frames, which the nominal 24 per second splits into 00:00:10:00.
  const int64_t frames = (ms * rate.num + rate.den * 500LL) / (rate.den * 1000LL);
  const int64_t per_hour = 3600LL * rate.nominal;
  char text[64];  // room for any hour count the 64-bit time gives
  snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld",
           static_cast<long long>(frames / per_hour),
           static_cast<long long>(frames / (60LL * rate.nominal) % 60),
           static_cast<long long>(frames / rate.nominal % 60),
           static_cast<long long>(frames % rate.nominal));
  return text;
}

// Expects rgba to hold width * height * 4 bytes. The PNG is appended to out, so the caller clears
// it first, and a failure may leave part of a PNG there.
bool EncodePng(const Region &region, std::vector<uint8_t> *out) {
  if (region.width <= 0 || region.height <= 0) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Allocated before setjmp, so that an error jump skips no destructor.
  std::vector<png_bytep> rows(static_cast<size_t>(region.height));
  bool ok = false;
  if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, out, Append, Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(region.width),
                 static_cast<png_uint_32>(region.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    for (int y = 0; y < region.height; ++y)
      rows[static_cast<size_t>(y)] =
          const_cast<png_bytep>(region.rgba.data() + static_cast<size_t>(y) * region.width * 4);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    ok = true;
  }
  // Reached on success and after an error jump alike.
  png_destroy_write_struct(&png, &info);
  return ok;
}

namespace {

// The rates BDN names.
const FrameRate kRates[] = {{24000, 1001, 24, "23.976"}, {24, 1, 24, "24"},
                            {25, 1, 25, "25"},           {30000, 1001, 30, "29.97"},
                            {50, 1, 50, "50"},           {60000, 1001, 60, "59.94"}};

}  // namespace

bool ParseFrameRate(const std::string &text, FrameRate *rate) {
  // The text must match exactly: "25.0" is refused, and rate then keeps its value.
  for (const FrameRate &r : kRates)
    if (text == r.text) {
      *rate = r;
      return true;
    }
  return false;
}

bool FrameRateOf(uint32_t num, uint32_t den, FrameRate *rate) {
  // Cross-multiplying in 64 bits compares the fractions without rounding or overflow, so 50/2
  // matches 25/1. The zero test is needed because 0/0 would equal every row.
  for (const FrameRate &r : kRates)
    if (den != 0 && static_cast<uint64_t>(num) * static_cast<uint32_t>(r.den) ==
                        static_cast<uint64_t>(den) * static_cast<uint32_t>(r.num)) {
      *rate = r;
      return true;
    }
  return false;
}

std::string BdnLanguage(const std::string &tag) {
  std::string lower = tag;
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Only the length is tested: "ENG" becomes "eng", while the two-letter "en" becomes "und".
  return lower.size() == 3 ? lower : "und";
}

// The track is kept by pointer and must outlive the writer. Its language, rate and height are read
// only in Finish, so they may still change while events are added.
BdnWriter::BdnWriter(const CaptionTrack *track, const std::string &stem, const FrameRate *rate)
    : track_(track), stem_(stem), fixed_rate_(rate != nullptr) {
  if (rate) rate_ = *rate;
}

bool BdnWriter::Add(const Caption &c, BdnFile *png, std::string *error) {
  const Region r = Flatten(c);
  char name[512];
  // The number comes from the events stored so far, so a failed Add uses none up.
  snprintf(name, sizeof name, "%s_%04zu.png", stem_.c_str(), events_.size() + 1);
  png->name = name;
  png->data.clear();
  if (!EncodePng(r, &png->data)) {
    *error = "cannot make the picture at " + Stamp(c.start_ms);
    return false;
  }
  events_.push_back({c.start_ms, c.end_ms, c.forced, r.x, r.y, r.width, r.height, png->name});
  return true;
}

// Settles the rate as well: unless one was given, rate() returns the 23.976 default until this has
// run.
std::string BdnWriter::Finish() {
  // The source's own rate (a PGS video descriptor) before the canvas's guess.
  if (!fixed_rate_ && !FrameRateOf(track_->frame_rate_num, track_->frame_rate_den, &rate_))
    rate_ = RateFor(track_->height);
  const FrameRate &rate = rate_;
  const std::string language = BdnLanguage(language_.empty() ? track_->language : language_);
  std::string events;
  char line[1024];
  for (const Entry &e : events_) {
    snprintf(line, sizeof line,
             "    <Event InTC=\"%s\" OutTC=\"%s\" Forced=\"%s\">\n"
             "      <Graphic Width=\"%d\" Height=\"%d\" X=\"%d\" Y=\"%d\">%s</Graphic>\n"
             "    </Event>\n",
             TimeCode(e.start_ms, rate).c_str(), TimeCode(e.end_ms, rate).c_str(),
             e.forced ? "True" : "False", e.width, e.height, e.x, e.y,
             tool::MarkupEscape(e.name).c_str());
    events += line;
  }
  const std::string first =
      events_.empty() ? TimeCode(0, rate) : TimeCode(events_.front().start_ms, rate);
  // The last event added is taken as the last to end, so events are expected in time order.
  const std::string last =
      events_.empty() ? TimeCode(0, rate) : TimeCode(events_.back().end_ms, rate);
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<BDN Version=\"0.93\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:noNamespaceSchemaLocation=\"BD-03-006-0093b BDN File Format.xsd\">\n"
      "  <Description>\n";
  text += "    <Name Title=\"" + tool::MarkupEscape(stem_) + "\" Content=\"\"/>\n";
  text += "    <Language Code=\"" + tool::MarkupEscape(language) + "\"/>\n";
  // DropFrame is False because TimeCode counts frames without skipping numbers.
  snprintf(line, sizeof line,
           "    <Format VideoFormat=\"%s\" FrameRate=\"%s\" DropFrame=\"False\"/>\n"
           "    <Events Type=\"Graphic\" FirstEventInTC=\"%s\" LastEventOutTC=\"%s\" "
           "NumberofEvents=\"%zu\"/>\n",
           VideoFormat(track_->height), rate.text, first.c_str(), last.c_str(), events_.size());
  text += line;
  text += "  </Description>\n  <Events>\n" + events + "  </Events>\n</BDN>\n";
  return text;
}

// On failure xml is left alone and pngs keeps the pictures made before the bad one.
bool WriteBdn(const CaptionTrack &track, const std::string &stem, std::string *xml,
              std::vector<BdnFile> *pngs, std::string *error) {
  BdnWriter writer(&track, stem, nullptr);
  for (const Caption &c : track.captions) {
    BdnFile png;
    if (!writer.Add(c, &png, error)) return false;
    pngs->push_back(std::move(png));
  }
  *xml = writer.Finish();
  return true;
}

}  // namespace conv
