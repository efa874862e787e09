// SPDX-License-Identifier: BSD-2-Clause
#include "vobsub_writer.h"

#include <algorithm>
#include <cstdio>

namespace conv {

namespace {

using Bytes = std::vector<uint8_t>;

// Writes captions as DVD sub-pictures plus the text index that points at them. WriteVobsub makes
// two passes: the first flattens each caption to one picture and reduces it to four colours, from
// which a shared palette is made; the second maps each picture to that palette, encodes it with
// EncodeSpu, records the current size of the .sub as its file position and appends the unit with
// Packetise. EncodeSpu lays out two run-length coded fields followed by two control sequences, one
// to show the picture and one to stop it.
void Be16(Bytes &b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// Packs 4-bit values into bytes, high half first: Put(1) then Put(6) yields 0x16. While half is
// true the last byte still has its low half free, so nothing else may append to out at that point.
struct Nibbles {
  Bytes &out;
  bool half = false;
  void Put(unsigned v) {
    if (!half)
      out.push_back(static_cast<uint8_t>((v & 15) << 4));
    else
      out.back() = static_cast<uint8_t>(out.back() | (v & 15));
    half = !half;
  }
  // A spare low half keeps its zero and the next Put opens a new byte, so each line of a field
  // starts on a byte boundary.
  void Align() { half = false; }
};

// Writes a run as length times four plus colour in one to four nibbles; the leading zeros tell a
// reader how long the code is. A run of 5 in colour 2 is 0x16, two nibbles; 100 in colour 1 is
// 0x191, sent as 0, 1, 9, 1. len must be 1 to 255: 0 is the to-end-of-line form, and a larger
// value loses the zeros that mark four nibbles.
void Code(Nibbles &w, unsigned len, unsigned c) {
  const unsigned v = (len << 2) | c;
  const int nibbles = len < 4 ? 1 : len < 16 ? 2 : len < 64 ? 3 : 4;
  for (int i = nibbles - 1; i >= 0; --i) w.Put(v >> (4 * i));
}

// Lines first, first + 2, ...: one field of the interlaced picture.
void Field(Bytes &out, const SpuPicture &p, int first) {
  Nibbles w{out};
  for (int y = first; y < p.height; y += 2) {
    const uint8_t *row = &(*p.codes)[static_cast<size_t>(y) * p.width];
    for (int x = 0; x < p.width;) {
      int e = x + 1;
      while (e < p.width && row[e] == row[x]) ++e;
      const unsigned c = row[x] & 3u;
      if (e == p.width && c == 0) {
        // The to-end-of-line code covers any length. Only the background
        // uses it: some readers take the first such code's colour for the
        // background.
        for (int i = 0; i < 3; ++i) w.Put(0);
        w.Put(c);
        break;
      }
      // Longer runs are cut to what one code holds: 300 pixels become 255 and 45.
      for (int len = e - x; len > 0;) {
        const int n = std::min(len, 255);
        Code(w, static_cast<unsigned>(n), c);
        len -= n;
      }
      x = e;
    }
    w.Align();
  }
}

// Appends 14 bytes, a size Packetise counts on. The 33 bits of scr are spread over five bytes
// around fixed marker bits, hence the uneven shifts.
void PackHeader(Bytes &out, uint64_t scr) {
  out.insert(out.end(), {0x00, 0x00, 0x01, 0xBA});
  out.push_back(static_cast<uint8_t>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)));
  out.push_back(static_cast<uint8_t>(scr >> 20));
  out.push_back(static_cast<uint8_t>(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)));
  out.push_back(static_cast<uint8_t>(scr >> 5));
  out.push_back(static_cast<uint8_t>(((scr << 3) & 0xF8) | 0x04));
  out.push_back(0x01);
  const unsigned mux_rate = 25200;  // in 50 byte/s units, a DVD's
  out.push_back(static_cast<uint8_t>(mux_rate >> 14));
  out.push_back(static_cast<uint8_t>(mux_rate >> 6));
  out.push_back(static_cast<uint8_t>(((mux_rate << 2) & 0xFC) | 0x03));
  // The low three bits count the stuffing bytes after this header: none.
  out.push_back(0xF8);
}

constexpr size_t kSector = 2048;
constexpr uint8_t kSubstream = 0x20;  // the first sub-picture track

// The unit in 2048-byte packs of private stream 1; the first PES carries the
// time stamp. A sector's unused end becomes a padding packet, or stuffing in
// the PES header when too short for one.
void Packetise(Bytes &sub, const Bytes &spu, uint64_t pts) {
  size_t done = 0;
  bool first = true;
  while (done < spu.size()) {
    const size_t start = sub.size();
    PackHeader(sub, pts);
    // Six bytes of start code and length, three of flags and header length, five of time stamp in
    // the first packet only, and the substream id. This leaves 2019 payload bytes in the first
    // sector and 2024 in later ones.
    const size_t header = 6 + 3 + (first ? 5 : 0) + 1;
    size_t room = kSector - 14 - header;
    const size_t n = std::min(room, spu.size() - done);
    size_t left = room - n;
    // A padding packet takes six bytes for its own start code and length. If the first packet
    // carries 2016 bytes, the 3 left become stuffing; if it carries 2000, the 19 left become a
    // padding packet with 13 bytes of fill.
    size_t stuffing = left < 6 ? left : 0;
    if (stuffing) left = 0;
    // Counts only what follows the length field, so the six bytes up to its end are left out.
    const size_t pes_len = 3 + (first ? 5 : 0) + stuffing + 1 + n;
    sub.insert(sub.end(), {0x00, 0x00, 0x01, 0xBD});
    Be16(sub, static_cast<unsigned>(pes_len));
    sub.push_back(0x81);
    sub.push_back(first ? 0x80 : 0x00);
    // Covers the time stamp and stuffing but not the substream id, which is the first byte of the
    // payload.
    sub.push_back(static_cast<uint8_t>((first ? 5 : 0) + stuffing));
    if (first) {
      // The 33-bit stamp goes out in groups of 3, 15 and 15 bits, each closed by a marker bit.
      sub.push_back(static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)));
      sub.push_back(static_cast<uint8_t>(pts >> 22));
      sub.push_back(static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1));
      sub.push_back(static_cast<uint8_t>(pts >> 7));
      sub.push_back(static_cast<uint8_t>(((pts << 1) & 0xFE) | 1));
    }
    sub.insert(sub.end(), stuffing, 0xFF);
    sub.push_back(kSubstream);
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

// 3723004 ms gives 01:02:03:004. Negative times are written as zero.
std::string IdxTime(int64_t ms) {
  if (ms < 0) ms = 0;
  char text[32];
  snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%03lld", static_cast<long long>(ms / 3600000),
           static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
           static_cast<long long>(ms % 1000));
  return text;
}

// The .idx wants a two-letter code; containers carry three letters.
std::string IdxLanguage(const std::string &tag) {
  static const char *const kPairs[][2] = {
      {"eng", "en"}, {"fra", "fr"}, {"fre", "fr"}, {"deu", "de"}, {"ger", "de"}, {"spa", "es"},
      {"ita", "it"}, {"nld", "nl"}, {"dut", "nl"}, {"por", "pt"}, {"swe", "sv"}, {"dan", "da"},
      {"nor", "no"}, {"fin", "fi"}, {"pol", "pl"}, {"rus", "ru"}, {"jpn", "ja"}, {"chi", "zh"},
      {"zho", "zh"}, {"kor", "ko"}, {"ces", "cs"}, {"cze", "cs"}, {"hun", "hu"}, {"tur", "tr"},
      {"ell", "el"}, {"gre", "el"}, {"heb", "he"}, {"ara", "ar"}};
  // Two-letter tags pass through as they are; an empty or unlisted tag ends up as "en".
  if (tag.size() == 2) return tag;
  for (const auto &p : kPairs)
    if (tag == p[0]) return p[1];
  return "en";
}

}  // namespace

std::vector<uint8_t> EncodeSpu(const SpuPicture &p) {
  // Room for the unit's size and control offset, which are known only later and filled in last.
  Bytes spu(4, 0);
  const size_t top = spu.size();
  Field(spu, p, 0);
  const size_t bottom = spu.size();
  Field(spu, p, 1);
  const size_t ctrl = spu.size();
  // The first control sequence takes 24 bytes: 4 for date and link, 1 start, 3 colours, 3
  // contrasts, 7 area, 5 field offsets, 1 end. The link is written ahead of the commands, so
  // adding or resizing one means changing this sum.
  const size_t second = ctrl + 4 + 1 + 3 + 3 + 7 + 5 + 1;
  Be16(spu, 0);
  Be16(spu, static_cast<unsigned>(second));
  spu.push_back(p.forced ? 0x00 : 0x01);  // forced start display, or start display
  spu.push_back(0x03);
  // The highest code goes first: entries 0, 1, 2, 3 for codes 0 to 3 are stored as 0x32, 0x10. The
  // contrasts follow the same order.
  spu.push_back(static_cast<uint8_t>(p.entry[3] << 4 | p.entry[2]));
  spu.push_back(static_cast<uint8_t>(p.entry[1] << 4 | p.entry[0]));
  spu.push_back(0x04);
  spu.push_back(static_cast<uint8_t>(p.contrast[3] << 4 | p.contrast[2]));
  spu.push_back(static_cast<uint8_t>(p.contrast[1] << 4 | p.contrast[0]));
  // Both edges inclusive.
  const int x2 = p.x + p.width - 1, y2 = p.y + p.height - 1;
  spu.push_back(0x05);
  // Two 12-bit edges share three bytes: x from 100 to 739 is 0x064 and 0x2E3, stored as 06 42 E3.
  // WriteVobsub turns away pictures whose edges would pass 4095.
  spu.push_back(static_cast<uint8_t>(p.x >> 4));
  spu.push_back(static_cast<uint8_t>(((p.x & 15) << 4) | (x2 >> 8)));
  spu.push_back(static_cast<uint8_t>(x2));
  spu.push_back(static_cast<uint8_t>(p.y >> 4));
  spu.push_back(static_cast<uint8_t>(((p.y & 15) << 4) | (y2 >> 8)));
  spu.push_back(static_cast<uint8_t>(y2));
  spu.push_back(0x06);
  Be16(spu, static_cast<unsigned>(top));
  Be16(spu, static_cast<unsigned>(bottom));
  spu.push_back(0xFF);
  // The stop, in 1024/90000 s ticks; the last sequence points at itself.
  const int64_t ticks = std::min<int64_t>(0xFFFF, (p.duration_ms * 90 + 512) / 1024);
  // 2000 ms gives (180000 + 512) / 1024 = 176 ticks. The cap stops longer pictures after about 746
  // seconds.
  Be16(spu, static_cast<unsigned>(ticks));
  Be16(spu, static_cast<unsigned>(second));
  spu.push_back(0x02);
  spu.push_back(0xFF);
  // The offsets above were narrowed to 16 bits without a test of their own; all are smaller than
  // the unit's size, so this check covers them.
  if (spu.size() > 0xFFFF) return {};
  spu[0] = static_cast<uint8_t>(spu.size() >> 8);
  spu[1] = static_cast<uint8_t>(spu.size());
  spu[2] = static_cast<uint8_t>(ctrl >> 8);
  spu[3] = static_cast<uint8_t>(ctrl);
  return spu;
}

// Positions come from the size of *sub and the counts are added to *stats, so both should arrive
// empty. On failure *idx is untouched, but *sub may already hold the packs of earlier pictures.
bool WriteVobsub(const CaptionTrack &track, std::vector<uint8_t> *sub, std::string *idx,
                 VobsubStats *stats, std::string *error) {
  std::vector<Region> pictures;
  std::vector<FourColour> fours;
  for (const Caption &c : track.captions) {
    // A sub-picture has one display area: regions become one picture.
    Region r = Flatten(c);
    if (r.width > 4096 || r.height > 4096 || r.x + r.width > 4096 || r.y + r.height > 4096) {
      *error = "picture at " + Stamp(c.start_ms) + " reaches beyond 4096x4096, more than a " +
               "DVD sub-picture's display area holds";
      return false;
    }
    fours.push_back(QuantiseFour(r));
    pictures.push_back(std::move(r));
  }
  // Needs the colours of all pictures, which is why quantising is a pass of its own.
  const std::vector<Rgba> palette = TrackPalette16(fours);

  char line[160];
  std::string text = "# VobSub index file, v7 (do not modify this line!)\n";
  snprintf(line, sizeof line, "size: %dx%d\norg: 0, 0\n", track.width, track.height);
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
  text += "langidx: 0\n\nid: " + IdxLanguage(track.language) + ", index: 0\n";

  double error_sum = 0;
  for (size_t i = 0; i < track.captions.size(); ++i) {
    const Caption &c = track.captions[i];
    const Region &r = pictures[i];
    const FourColour &f = fours[i];
    SpuPicture p;
    p.x = r.x;
    p.y = r.y;
    p.width = r.width;
    p.height = r.height;
    p.codes = &f.codes;
    p.duration_ms = c.end_ms - c.start_ms;
    p.forced = c.forced;
    Rgba shown[4];
    for (int k = 0; k < 4; ++k) {
      p.entry[k] = static_cast<uint8_t>(NearestEntry(palette, f.colour[k]));
      // Rounds alpha to 0-15: 128 gives 136 / 17 = 8, shown as 8 * 17 = 136. Alpha of 8 or less
      // becomes 0, an invisible code.
      p.contrast[k] = static_cast<uint8_t>((f.colour[k].a + 8) / 17);
    }
    // An invisible code gets an entry no visible code uses: some readers pick
    // the background by its colour, and would hide a visible code sharing it.
    for (int k = 0; k < 4; ++k) {
      if (p.contrast[k] != 0) continue;
      // At most three other codes are visible, so a free entry turns up by entry 3. The test reads
      // all four contrasts, so the loop above has to finish first.
      for (uint8_t e = 0; e < 16; ++e) {
        bool used = false;
        for (int j = 0; j < 4; ++j) used = used || (p.contrast[j] != 0 && p.entry[j] == e);
        if (!used) {
          p.entry[k] = e;
          break;
        }
      }
    }
    for (int k = 0; k < 4; ++k) {
      shown[k] = palette[p.entry[k]];
      shown[k].a = static_cast<uint8_t>(p.contrast[k] * 17);
    }
    const Bytes spu = EncodeSpu(p);
    if (spu.empty()) {
      *error = "picture at " + Stamp(c.start_ms) + " (" + std::to_string(r.width) + "x" +
               std::to_string(r.height) + ") does not fit a DVD sub-picture unit (64 KiB)";
      return false;
    }
    // The error is measured on the colours as written, after palette matching and contrast
    // rounding, not on the quantiser's four.
    std::vector<Rgba> per_pixel(f.codes.size());
    for (size_t k = 0; k < f.codes.size(); ++k) per_pixel[k] = shown[f.codes[k] & 3];
    const ColourError e = MeasureError(r, per_pixel);
    error_sum += e.mean;
    if (e.mean > stats->worst.mean) stats->worst.mean = e.mean;
    if (e.max > stats->worst.max) stats->worst.max = e.max;
    if (f.reduced) ++stats->reduced;
    ++stats->pictures;

    // The size is read before Packetise appends, so the position is that of the picture's first
    // pack.
    snprintf(line, sizeof line, "timestamp: %s, filepos: %09zx\n", IdxTime(c.start_ms).c_str(),
             sub->size());
    text += line;
    // Milliseconds times 90 give ticks of the 90 kHz clock.
    Packetise(*sub, spu, static_cast<uint64_t>(c.start_ms) * 90);
  }
  if (stats->pictures > 0) stats->mean_error = error_sum / stats->pictures;
  *idx = text;
  return true;
}

}  // namespace conv
