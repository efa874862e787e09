// SPDX-License-Identifier: BSD-2-Clause
#include "vobsub_writer.h"

#include <algorithm>
#include <cstdio>

#include "player/spu_writer.h"

namespace conv {

namespace {

using Bytes = std::vector<uint8_t>;

// Writes captions as DVD sub-pictures in 2048-byte packs and builds the matching index text. Add
// flattens a caption, reduces it to four colours, encodes it and appends its packs, noting where
// its two colour-entry bytes landed. Finish, called after the last Add, derives the 16-colour
// palette from the colours gathered over the track and returns those bytes as patches, together
// with the index. The caller applies the patches to the data already written; WriteVobsub does the
// whole sequence in memory.
void Be16(Bytes &b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// Appends exactly 14 bytes, the figure Packetise subtracts from the sector. The 33-bit clock is
// split around marker bits and its extension is left 0: scr 90000 (one second) gives 44 00 16 FC
// 84 01 after the start code.
void PackHeader(Bytes &out, uint64_t scr) {
  out.insert(out.end(), {0x00, 0x00, 0x01, 0xBA});
  out.push_back(static_cast<uint8_t>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)));
  out.push_back(static_cast<uint8_t>(scr >> 20));
  out.push_back(static_cast<uint8_t>(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)));
  out.push_back(static_cast<uint8_t>(scr >> 5));
  out.push_back(static_cast<uint8_t>(((scr << 3) & 0xF8) | 0x04));
  out.push_back(0x01);
  const unsigned mux_rate = 25200;  // in 50 byte/s units, a DVD's
  // The rate is a 22-bit field followed by two marker bits: 25200 becomes 01 89 C3.
  out.push_back(static_cast<uint8_t>(mux_rate >> 14));
  out.push_back(static_cast<uint8_t>(mux_rate >> 6));
  out.push_back(static_cast<uint8_t>(((mux_rate << 2) & 0xFC) | 0x03));
  out.push_back(0xF8);
}

constexpr size_t kSector = 2048;
constexpr uint8_t kSubstream = 0x20;  // the first sub-picture track

// The unit in 2048-byte packs of private stream 1; the first PES carries the
// time stamp. A sector's unused end becomes a padding packet, or stuffing in
// the PES header when too short for one.
// @p watch[i] (offsets in the unit) are found at @p where[i] in @p sub.
void Packetise(Bytes &sub, const Bytes &spu, uint64_t pts, const size_t *watch, size_t *where,
               int watched) {
  size_t done = 0;
  bool first = true;
  while (done < spu.size()) {
    const size_t start = sub.size();
    PackHeader(sub, pts);
    // Start code and length, flags and header length, the time stamp in the first packet, then the
    // substream byte. This leaves 2019 unit bytes in the first pack and 2024 in later ones: a
    // 5000-byte unit splits into 2019, 2024 and 957.
    const size_t header = 6 + 3 + (first ? 5 : 0) + 1;
    size_t room = kSector - 14 - header;
    const size_t n = std::min(room, spu.size() - done);
    size_t left = room - n;
    // A padding packet needs 6 bytes for its own header. With 3 bytes left they become stuffing in
    // the PES header; with 1067 left a padding packet with 1061 filler bytes follows.
    size_t stuffing = left < 6 ? left : 0;
    if (stuffing) left = 0;
    // Counts what follows the length field, so stuffing is included but the padding packet is not.
    const size_t pes_len = 3 + (first ? 5 : 0) + stuffing + 1 + n;
    sub.insert(sub.end(), {0x00, 0x00, 0x01, 0xBD});
    Be16(sub, static_cast<unsigned>(pes_len));
    sub.push_back(0x81);
    sub.push_back(first ? 0x80 : 0x00);
    sub.push_back(static_cast<uint8_t>((first ? 5 : 0) + stuffing));
    if (first) {
      // The 33-bit time stamp in 3, 15 and 15 bits, each group closed by a marker bit: 90000 gives
      // 21 00 05 BF 21.
      sub.push_back(static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)));
      sub.push_back(static_cast<uint8_t>(pts >> 22));
      sub.push_back(static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1));
      sub.push_back(static_cast<uint8_t>(pts >> 7));
      sub.push_back(static_cast<uint8_t>(((pts << 1) & 0xFE) | 1));
    }
    sub.insert(sub.end(), stuffing, 0xFF);
    sub.push_back(kSubstream);
    // Must run before the insert, while sub.size() is still where unit byte done will land. Unit
    // offset 2020 falls in the second pack, one byte into its data, at 2048 + 24 + 1 = 2073 from
    // the unit's first pack. The two watched bytes may thus end up in different packs.
    for (int w = 0; w < watched; ++w)
      if (watch[w] >= done && watch[w] < done + n) where[w] = sub.size() + (watch[w] - done);
    sub.insert(sub.end(), spu.begin() + static_cast<long>(done),
               spu.begin() + static_cast<long>(done + n));
    if (left > 0) {
      sub.insert(sub.end(), {0x00, 0x00, 0x01, 0xBE});
      Be16(sub, static_cast<unsigned>(left - 6));
      sub.insert(sub.end(), left - 6, 0xFF);
    }
    (void)start;
    done += n;
    first = false;
  }
}

// Example: 3723045 ms gives 01:02:03:045.
std::string IdxTime(int64_t ms) {
  if (ms < 0) ms = 0;
  char text[32];
  snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%03lld", static_cast<long long>(ms / 3600000),
           static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
           static_cast<long long>(ms % 1000));
  return text;
}

}  // namespace

// The .idx wants a two-letter code; containers carry three letters. A track
// of no known language says so ("und"), never a language it is not.
std::string IdxLanguage(const std::string &tag) {
  // Languages with two three-letter codes are listed under both, such as "fra" and "fre". A code
  // not in the table is passed on in lower case.
  static const char *const kPairs[][2] = {
      {"eng", "en"}, {"fra", "fr"}, {"fre", "fr"}, {"deu", "de"}, {"ger", "de"}, {"spa", "es"},
      {"ita", "it"}, {"nld", "nl"}, {"dut", "nl"}, {"por", "pt"}, {"swe", "sv"}, {"dan", "da"},
      {"nor", "no"}, {"fin", "fi"}, {"pol", "pl"}, {"rus", "ru"}, {"jpn", "ja"}, {"chi", "zh"},
      {"zho", "zh"}, {"kor", "ko"}, {"ces", "cs"}, {"cze", "cs"}, {"hun", "hu"}, {"tur", "tr"},
      {"ell", "el"}, {"gre", "el"}, {"heb", "he"}, {"ara", "ar"}};
  std::string lower = tag;
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.size() == 2) return lower;
  for (const auto &p : kPairs)
    if (lower == p[0]) return p[1];
  return lower.empty() ? "und" : lower;
}

// Keeps the pointer, so the track must outlive the writer. Its size and language are not read
// until Finish.
VobsubWriter::VobsubWriter(const CaptionTrack *track) : track_(track) {}

bool VobsubWriter::Add(const Caption &c, std::vector<uint8_t> *sub, uint64_t file_offset,
                       std::string *error) {
  // A sub-picture has one display area: regions become one picture.
  const Region r = Flatten(c);
  // The edge itself is allowed: x 3000 with width 1096 just fits. Both refusals in Add come before
  // Packetise, so sub is left as it was.
  if (r.width > 4096 || r.height > 4096 || r.x + r.width > 4096 || r.y + r.height > 4096) {
    *error = "picture at " + Stamp(c.start_ms) + " reaches beyond 4096x4096, more than a " +
             "DVD sub-picture's display area holds";
    return false;
  }
  const FourColour f = QuantiseFour(r);
  Picture rec;
  rec.start_ms = c.start_ms;
  player::SpuLayout layout;
  layout.x = r.x;
  layout.y = r.y;
  layout.stop_ticks = player::SpuStopTicks(c.end_ms - c.start_ms);
  layout.forced = c.forced;
  uint64_t used[4] = {0, 0, 0, 0};
  for (uint8_t code : f.codes) ++used[code & 3];
  Rgba shown[4];
  for (int k = 0; k < 4; ++k) {
    rec.colour[k] = f.colour[k];
    rec.used[k] = used[k] > 0;
    // Rounds 8-bit alpha to the format's 4-bit contrast: 128 gives 8, shown as 136, and 255 gives
    // 15. Alpha of 8 or less becomes 0, which is invisible.
    rec.contrast[k] = static_cast<uint8_t>((f.colour[k].a + 8) / 17);
    layout.entry[k] = 0;
    layout.contrast[k] = rec.contrast[k];
    shown[k] = f.colour[k];
    shown[k].a = static_cast<uint8_t>(rec.contrast[k] * 17);
    // Weighted by the number of pixels, so the track palette can take account of how much each
    // colour is used.
    colours_.Add(f.colour[k], used[k]);
  }
  // The colour entries are known only once the whole track has been seen:
  // the unit is written with entries 0 and they are filled in at the end.
  const Bytes spu =
      player::SpuEncode(f.codes.data(), r.width, r.height, static_cast<size_t>(r.width), layout);
  if (spu.empty()) {
    *error = "picture at " + Stamp(c.start_ms) + " (" + std::to_string(r.width) + "x" +
             std::to_string(r.height) + ") does not fit a DVD sub-picture unit (64 KiB)";
    return false;
  }
  // Bytes 2 and 3 of a unit hold the offset of its control block. The entry bytes are expected 6
  // and 7 bytes into it, so this depends on the order in which SpuEncode writes its commands.
  const size_t ctrl = static_cast<size_t>(spu[2]) << 8 | spu[3];
  const size_t watch[2] = {ctrl + 6, ctrl + 7};
  size_t where[2] = {0, 0};
  // Taken before Packetise, so it is the position of the picture's first pack. Adding file_offset
  // lets a caller empty sub between calls, as long as it advances the offset to match.
  rec.filepos = file_offset + sub->size();
  Packetise(*sub, spu, static_cast<uint64_t>(c.start_ms) * 90, watch, where, 2);
  rec.entry_at[0] = file_offset + where[0];
  rec.entry_at[1] = file_offset + where[1];

  std::vector<Rgba> per_pixel(f.codes.size());
  for (size_t k = 0; k < f.codes.size(); ++k) per_pixel[k] = shown[f.codes[k] & 3];
  // Measured with the rounded contrast but the colours before the palette cut; palette_worst
  // covers that cut separately.
  const ColourError e = MeasureError(r, per_pixel);
  error_sum_ += e.mean;
  // The worst mean and worst maximum are tracked apart and may come from different pictures.
  if (e.mean > stats_.worst.mean) stats_.worst.mean = e.mean;
  if (e.max > stats_.worst.max) stats_.worst.max = e.max;
  if (f.reduced) ++stats_.reduced;
  ++stats_.pictures;
  pictures_.push_back(rec);
  return true;
}

void VobsubWriter::Finish(std::vector<SubPatch> *patches, std::string *idx) {
  const std::vector<Rgba> palette = TrackPalette16(colours_);
  stats_.palette_colours = static_cast<int>(colours_.counts.size());
  if (stats_.pictures > 0) stats_.mean_error = error_sum_ / stats_.pictures;

  char line[160];
  std::string text = "# VobSub index file, v7 (do not modify this line!)\n";
  snprintf(line, sizeof line, "size: %dx%d\norg: 0, 0\n", track_->width, track_->height);
  text += line;
  text += "scale: 100%, 100%\nalpha: 100%\nsmooth: OFF\nfadein/out: 0, 0\n";
  text += "align: OFF at LEFT TOP\ntime offset: 0\nforced subs: OFF\n";
  text += "palette: ";
  for (size_t i = 0; i < palette.size(); ++i) {
    snprintf(line, sizeof line, "%s%02x%02x%02x", i ? ", " : "", palette[i].r, palette[i].g,
             palette[i].b);
    text += line;
  }
  text += "\ncustom colors: OFF, tridx: 0000, colors: 000000, 000000, 000000, 000000\n";
  const std::string language =
      !language_.empty() ? IdxLanguage(language_) : IdxLanguage(track_->language);
  text += "langidx: 0\n\nid: " + language + ", index: 0\n";

  for (const Picture &rec : pictures_) {
    uint8_t entry[4];
    for (int k = 0; k < 4; ++k) {
      entry[k] = static_cast<uint8_t>(NearestEntry(palette, rec.colour[k]));
      // Only codes that some pixel uses and that are visible count towards the worst shift,
      // measured as the largest difference in one channel.
      if (rec.used[k] && rec.contrast[k] != 0) {
        const Rgba &q = palette[entry[k]];
        const int d = std::max({std::abs(q.r - rec.colour[k].r), std::abs(q.g - rec.colour[k].g),
                                std::abs(q.b - rec.colour[k].b)});
        stats_.palette_worst = std::max(stats_.palette_worst, d);
      }
    }
    // An invisible code gets an entry no visible code uses: some readers pick
    // the background by its colour, and would hide a visible code sharing it.
    for (int k = 0; k < 4; ++k) {
      if (rec.contrast[k] != 0) continue;
      // A free entry is always found: at most three codes are visible here, against 16 entries. If
      // those hold 0, 1 and 2, the invisible code gets 3. Several invisible codes may share one
      // entry.
      for (uint8_t e = 0; e < 16; ++e) {
        bool taken = false;
        for (int j = 0; j < 4; ++j) taken = taken || (rec.contrast[j] != 0 && entry[j] == e);
        if (!taken) {
          entry[k] = e;
          break;
        }
      }
    }
    // Codes run from high to low: entries 3, 0, 1, 2 for codes 0 to 3 give the bytes 0x21 and
    // 0x03.
    patches->push_back({rec.entry_at[0], static_cast<uint8_t>(entry[3] << 4 | entry[2])});
    patches->push_back({rec.entry_at[1], static_cast<uint8_t>(entry[1] << 4 | entry[0])});
    snprintf(line, sizeof line, "timestamp: %s, filepos: %09llx\n", IdxTime(rec.start_ms).c_str(),
             static_cast<unsigned long long>(rec.filepos));
    text += line;
  }
  *idx = std::move(text);
}

bool WriteVobsub(const CaptionTrack &track, std::vector<uint8_t> *sub, std::string *idx,
                 VobsubStats *stats, std::string *error) {
  VobsubWriter writer(&track);
  // The offset stays 0 because sub keeps the whole output, which also makes each patch position a
  // plain index into it. If a picture is refused, the packs of earlier ones remain in sub.
  for (const Caption &c : track.captions)
    if (!writer.Add(c, sub, 0, error)) return false;
  std::vector<SubPatch> patches;
  writer.Finish(&patches, idx);
  for (const SubPatch &p : patches) (*sub)[p.at] = p.value;
  *stats = writer.stats();
  return true;
}

}  // namespace conv
