// SPDX-License-Identifier: BSD-2-Clause
#include "player/pgs_writer.h"

#include <algorithm>
#include <utility>

namespace player {
namespace {

// Builds PGS data from the inside out, with every multi-byte number big-endian: pixel rows become
// run codes, PgsObjectSegments splits those into object payloads, and PgsSegment puts type and
// length before each payload. The display-set functions string such segments together,
// presentation first and end last, and AppendSup adds the file framing. Nothing is kept between
// calls, so composition numbers, versions and ids that must agree across sets are the caller's to
// choose.
void Be16(Bytes &b, unsigned v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

void Be24(Bytes &b, unsigned v) {
  b.push_back(uint8_t(v >> 16));
  Be16(b, v & 0xFFFF);
}

void Be32(Bytes &b, uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v & 0xFFFF);
}

// A zero byte opens a code, so colour 0 cannot stand for itself. Next come two flag bits (0x80: a
// colour follows, 0x40: long length) and a 6- or 14-bit length, which is why a run stops at 16383.
// Colour 5 gives 05 05 for 2 pixels, 00 83 05 for 3 and 00 C1 2C 05 for 300. A length is at least
// 1, so colour 0 never yields 00 00, the line end.
void EmitRun(Bytes &out, uint8_t c, int len) {
  while (len > 0) {
    const int n = std::min(len, 16383);
    if (c != 0 && n <= 2) {
      for (int i = 0; i < n; ++i) out.push_back(c);
    } else {
      out.push_back(0);
      const uint8_t flags = c == 0 ? 0x00 : 0x80;
      if (n < 64) {
        out.push_back(uint8_t(flags | n));
      } else {
        out.push_back(uint8_t(flags | 0x40 | (n >> 8)));
        out.push_back(uint8_t(n));
      }
      if (c != 0) out.push_back(c);
    }
    len -= n;
  }
}

// A grey-to-white ramp with index 0 transparent, as subtitle palettes are.
Bytes Palette(int colours, uint8_t version = 0, uint8_t alpha = 255) {
  Bytes p = {0, version};
  for (int i = 0; i < colours; ++i) {
    p.push_back(uint8_t(i));
    // Luma runs from 16 to 235: four colours give 16, 89, 162 and 235. The two 128s are neutral
    // chroma, so the ramp has no tint.
    p.push_back(i == 0 ? uint8_t{16} : uint8_t(16 + (219 * i) / std::max(1, colours - 1)));
    p.push_back(128);
    p.push_back(128);
    p.push_back(i == 0 ? uint8_t{0} : alpha);
  }
  return p;
}

void AppendObject(std::vector<Bytes> &set, const IndexImage &img, uint16_t id, uint8_t version) {
  for (Bytes &segment : PgsObjectSegments(id, version, img.width, img.height, PgsRleEncode(img)))
    set.push_back(std::move(segment));
}

Bytes Presentation(const PgsDisplaySetLayout &layout, bool withObject) {
  Bytes p;
  Be16(p, unsigned(layout.videoWidth));
  Be16(p, unsigned(layout.videoHeight));
  p.push_back(0x10);  // 23.976 fps
  Be16(p, layout.composition);
  p.push_back(withObject ? 0x80 : 0x00);  // epoch start / normal
  p.push_back(0);                         // palette update flag
  p.push_back(0);                         // palette id
  p.push_back(withObject ? 1 : 0);
  if (withObject) {
    Be16(p, 0);  // object id
    // Window 0, the id that Window writes, then the flags with neither crop nor forced set.
    p.push_back(0);
    p.push_back(0);
    Be16(p, unsigned(layout.x));
    Be16(p, unsigned(layout.y));
  }
  return p;
}

Bytes Window(const PgsDisplaySetLayout &layout, int w, int h) {
  Bytes p = {1, 0};
  Be16(p, unsigned(layout.x));
  Be16(p, unsigned(layout.y));
  Be16(p, unsigned(w));
  Be16(p, unsigned(h));
  return p;
}

}  // namespace

Bytes PgsRunLengths(const uint8_t *index, int width, int height, size_t stride) {
  Bytes out;
  out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) / 4);
  for (int y = 0; y < height; ++y) {
    const uint8_t *row = index + static_cast<size_t>(y) * stride;
    int x = 0;
    // Runs stop at the row's end, so bytes between width and stride are never read. The row 0 0 0
    // 7 7 becomes 00 03 07 07, then 00 00.
    while (x < width) {
      int e = x + 1;
      while (e < width && row[e] == row[x]) ++e;
      EmitRun(out, row[x], e - x);
      x = e;
    }
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

Bytes PgsRleEncode(const IndexImage &img) {
  return PgsRunLengths(img.px.data(), img.width, img.height, static_cast<size_t>(img.width));
}

Bytes PgsSegment(uint8_t type, const Bytes &payload) {
  Bytes s;
  s.reserve(3 + payload.size());
  s.push_back(type);
  // The payload must be at most 65535 bytes, as only the low 16 bits of its size are written.
  Be16(s, unsigned(payload.size()));
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

std::vector<Bytes> PgsObjectSegments(uint16_t id, uint8_t version, int width, int height,
                                     const Bytes &rle) {
  std::vector<Bytes> segments;
  // The 11 bytes are id, version, flags, data length, width and height; continuation segments
  // carry just the first 4. So 100000 bytes of codes split into 65524 and 34476.
  const size_t firstRoom = 0xFFFF - 11, nextRoom = 0xFFFF - 4;
  size_t done = 0;
  bool first = true;
  // Testing first lets an empty rle still yield one segment, flagged both first and last (0xC0).
  while (first || done < rle.size()) {
    const size_t n = std::min(first ? firstRoom : nextRoom, rle.size() - done);
    const bool last = done + n == rle.size();
    Bytes p;
    Be16(p, id);
    p.push_back(version);
    p.push_back(uint8_t((first ? 0x80 : 0) | (last ? 0x40 : 0)));
    if (first) {
      // The length also counts the width and height fields, hence 4 more than the codes.
      Be24(p, unsigned(rle.size() + 4));
      Be16(p, unsigned(width));
      Be16(p, unsigned(height));
    }
    p.insert(p.end(), rle.begin() + long(done), rle.begin() + long(done + n));
    segments.push_back(PgsSegment(kPgsObject, p));
    done += n;
    first = false;
  }
  return segments;
}

void AppendSupSegment(Bytes &file, uint32_t pts90k, uint32_t dts90k, const Bytes &segment) {
  file.push_back('P');
  file.push_back('G');
  Be32(file, pts90k);
  Be32(file, dts90k);
  file.insert(file.end(), segment.begin(), segment.end());
}

std::vector<Bytes> PgsDisplaySet(const IndexImage &img, const PgsDisplaySetLayout &layout) {
  std::vector<Bytes> set;
  set.push_back(PgsSegment(kPgsPresentation, Presentation(layout, true)));
  set.push_back(PgsSegment(kPgsWindow, Window(layout, img.width, img.height)));
  set.push_back(PgsSegment(kPgsPalette, Palette(layout.colours)));
  AppendObject(set, img, 0, 0);
  set.push_back(PgsSegment(kPgsEnd, {}));
  return set;
}

std::vector<Bytes> PgsClearSet(const PgsDisplaySetLayout &layout) {
  std::vector<Bytes> set;
  set.push_back(PgsSegment(kPgsPresentation, Presentation(layout, false)));
  set.push_back(PgsSegment(kPgsWindow, Window(layout, 1, 1)));
  set.push_back(PgsSegment(kPgsEnd, {}));
  return set;
}

std::vector<Bytes> PgsComposedSet(const PgsComposition &c) {
  Bytes pcs;
  Be16(pcs, unsigned(c.videoWidth));
  Be16(pcs, unsigned(c.videoHeight));
  pcs.push_back(0x10);
  Be16(pcs, c.composition);
  pcs.push_back(c.state);
  pcs.push_back(c.paletteUpdate ? 0x80 : 0x00);
  pcs.push_back(0);  // palette id
  pcs.push_back(uint8_t(c.objects.size()));
  Bytes wds = {uint8_t(c.objects.size())};
  for (const PgsComposedObject &o : c.objects) {
    Be16(pcs, o.id);
    pcs.push_back(o.window);
    pcs.push_back(uint8_t((o.crop ? 0x80 : 0) | (o.forced ? 0x40 : 0)));
    Be16(pcs, unsigned(o.x));
    Be16(pcs, unsigned(o.y));
    // The crop rectangle lengthens the object's entry from 8 to 16 bytes; flag 0x80 above
    // announces it.
    if (o.crop) {
      Be16(pcs, unsigned(o.cropX));
      Be16(pcs, unsigned(o.cropY));
      Be16(pcs, unsigned(o.cropWidth));
      Be16(pcs, unsigned(o.cropHeight));
    }
    // Each object's window is what it shows.
    wds.push_back(o.window);
    Be16(wds, unsigned(o.x));
    Be16(wds, unsigned(o.y));
    // An object without crop needs img even when send is false, since its window size is read from
    // it.
    Be16(wds, unsigned(o.crop ? o.cropWidth : o.img->width));
    Be16(wds, unsigned(o.crop ? o.cropHeight : o.img->height));
  }
  std::vector<Bytes> set;
  set.push_back(PgsSegment(kPgsPresentation, pcs));
  if (!c.paletteUpdate) set.push_back(PgsSegment(kPgsWindow, wds));
  if (c.colours > 0)
    set.push_back(PgsSegment(kPgsPalette, Palette(c.colours, c.paletteVersion, c.alpha)));
  // An object with send false is still listed in the presentation and the windows; only its data
  // segments are left out.
  for (const PgsComposedObject &o : c.objects)
    if (o.send && !c.paletteUpdate) AppendObject(set, *o.img, o.id, o.version);
  set.push_back(PgsSegment(kPgsEnd, {}));
  return set;
}

void AppendSup(Bytes &file, const std::vector<Bytes> &segments, uint32_t pts90k) {
  for (const Bytes &s : segments) AppendSupSegment(file, pts90k, 0, s);
}

}  // namespace player
