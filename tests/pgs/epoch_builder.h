// SPDX-License-Identifier: BSD-2-Clause
// A small segment builder for the epoch decoder's tests: presentation with
// any composition objects, windows, palettes, objects whole or split, and a
// run-length coder for index pictures.
#ifndef SUBDEC_TESTS_PGS_EPOCH_BUILDER_H
#define SUBDEC_TESTS_PGS_EPOCH_BUILDER_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "player/pgs_writer.h"
#include "subdec/pgs_epoch.h"
#include "tests/pgs/pgs_builder.h"
#include "tests/support/recording_host.h"

namespace epochtest {

using pgstest::Bytes;
using pgstest::Cat;
using pgstest::PutBe16;
using pgstest::PutBe24;
using pgstest::Segment;

// Turns plain structs into segment bytes, runs them through a decoder handle and reads the
// pictures back as tightly packed pixels. Presentation, Windows, Palette and ObjectParts each
// write one kind of segment, and DisplaySet joins them in stream order up to the end segment.
// Values go out unchecked, so a test can describe a stream that contradicts itself. Feed clears
// the record on each call, so a test reads its pictures before it feeds the next packet.
struct Comp {
  uint16_t object = 0;
  uint8_t window = 0;
  uint16_t x = 0, y = 0;
  bool forced = false;
  bool crop = false;
  uint16_t cx = 0, cy = 0, cw = 0, ch = 0;
};

struct Pcs {
  uint16_t width = 1920, height = 1080;
  uint16_t number = 0;
  uint8_t state = PGS_EPOCH_STATE_START;
  bool paletteUpdate = false;
  uint8_t palette = 0;
  std::vector<Comp> objects;
  uint8_t frameRate = 0x10;  // the video descriptor's code
};

inline Bytes Presentation(const Pcs &s) {
  Bytes p;
  PutBe16(&p, s.width);
  PutBe16(&p, s.height);
  p.push_back(s.frameRate);
  PutBe16(&p, s.number);
  p.push_back(s.state);
  p.push_back(s.paletteUpdate ? 0x80 : 0x00);
  p.push_back(s.palette);
  p.push_back(static_cast<uint8_t>(s.objects.size()));
  for (const Comp &c : s.objects) {
    PutBe16(&p, c.object);
    p.push_back(c.window);
    p.push_back(static_cast<uint8_t>((c.crop ? 0x80 : 0) | (c.forced ? 0x40 : 0)));
    PutBe16(&p, c.x);
    PutBe16(&p, c.y);
    if (c.crop) {
      PutBe16(&p, c.cx);
      PutBe16(&p, c.cy);
      PutBe16(&p, c.cw);
      PutBe16(&p, c.ch);
    }
  }
  return Segment(0x16, p);
}

struct Win {
  uint8_t id = 0;
  uint16_t x = 0, y = 0, w = 0, h = 0;
};

// One count byte, then nine bytes a window. A list of {{0}} gives window 0 with zero position and
// size.
inline Bytes Windows(const std::vector<Win> &ws) {
  Bytes p{static_cast<uint8_t>(ws.size())};
  for (const Win &w : ws) {
    p.push_back(w.id);
    PutBe16(&p, w.x);
    PutBe16(&p, w.y);
    PutBe16(&p, w.w);
    PutBe16(&p, w.h);
  }
  return Segment(0x17, p);
}

// Rows are filled by position, in the order the bytes are written: cr comes before cb.
struct Colour {
  uint8_t index, y, cr, cb, alpha;
};

inline Bytes Palette(uint8_t id, uint8_t version, const std::vector<Colour> &entries) {
  Bytes p{id, version};
  for (const Colour &e : entries) {
    for (uint8_t v : {e.index, e.y, e.cr, e.cb, e.alpha}) p.push_back(v);
  }
  return Segment(0x14, p);
}

// Four grey steps on index 1..4, 0 transparent.
inline Bytes Greys(uint8_t id = 0, uint8_t version = 0) {
  // Pattern yields indices 0 to 4 only, so each of its pixels has an entry here.
  return Palette(id, version,
                 {{0, 16, 128, 128, 0},
                  {1, 60, 128, 128, 255},
                  {2, 120, 128, 128, 255},
                  {3, 180, 128, 128, 255},
                  {4, 235, 128, 128, 255}});
}

struct Image {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> px;
  uint8_t at(uint32_t x, uint32_t y) const { return px[size_t(y) * w + x]; }
};

// A picture with runs of every kind: zero runs, short and long coloured runs,
// lone pixels.
inline Image Pattern(uint32_t w, uint32_t h, uint32_t seed = 0) {
  Image img{w, h, std::vector<uint8_t>(size_t(w) * h)};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t band = (x / (1 + (y + seed) % 7) + y + seed) % 6;
      img.px[size_t(y) * w + x] = static_cast<uint8_t>(band < 2 ? 0 : band - 1);
    }
  }
  return img;
}

// The run-length coder is the player glue's (player::PgsRunLengths): one
// run of @p n pixels of @p c, without the end of line.
inline void Run(Bytes *out, uint8_t c, uint32_t n) {
  const Bytes line(n, c);
  const Bytes codes = player::PgsRunLengths(line.data(), int(n), 1, n);
  out->insert(out->end(), codes.begin(), codes.end() - 2);
}

inline Bytes Rle(const Image &img) {
  return player::PgsRunLengths(img.px.data(), int(img.w), int(img.h), img.w);
}

// The object's segments: the data cut into @p parts pieces (first segment,
// continuations, the last flagged).
inline std::vector<Bytes> ObjectParts(uint16_t id, uint8_t version, const Image &img, int parts = 1,
                                      const Bytes *rleOverride = nullptr,
                                      int64_t declaredDelta = 0) {
  const Bytes rle = rleOverride != nullptr ? *rleOverride : Rle(img);
  std::vector<Bytes> out;
  size_t at = 0;
  for (int i = 0; i < parts; ++i) {
    // Shares what is left among the parts still to come: 10 bytes in 3 parts give 3, 3 and 4. A
    // cut may fall inside a run's code.
    size_t take = (rle.size() - at) / size_t(parts - i);
    if (i == parts - 1) take = rle.size() - at;
    Bytes p;
    PutBe16(&p, id);
    p.push_back(version);
    p.push_back(static_cast<uint8_t>((i == 0 ? 0x80 : 0) | (i == parts - 1 ? 0x40 : 0)));
    if (i == 0) {
      // The 4 stands for the width and height bytes that follow; declaredDelta, which may be
      // negative, makes the length wrong on purpose.
      PutBe24(&p, static_cast<uint32_t>(int64_t(rle.size()) + 4 + declaredDelta));
      PutBe16(&p, img.w);
      PutBe16(&p, img.h);
    }
    p.insert(p.end(), rle.begin() + long(at), rle.begin() + long(at + take));
    at += take;
    out.push_back(Segment(0x15, p));
  }
  return out;
}

inline Bytes Object(uint16_t id, uint8_t version, const Image &img) {
  return ObjectParts(id, version, img)[0];
}

inline Bytes End() { return Segment(0x80, {}); }

// Whether a line of the recording host's log holds @p part.
inline bool Logged(const std::string &part) {
  for (const rec::LogLine &l : rec::Lines())
    if (l.text.find(part) != std::string::npos) return true;
  return false;
}

// A handle for one test, with packets copied into exact-size heap blocks so
// a read past one shows under the address sanitizer.
struct Decoder {
  PgsEpochDecoder *h = nullptr;
  PgsDisplaySet out{};
  Decoder() {
    if (PgsEpochCreate(&h) != 0) h = nullptr;
  }
  ~Decoder() {
    if (h != nullptr) PgsEpochDelete(h);
  }
  Decoder(const Decoder &) = delete;
  Decoder &operator=(const Decoder &) = delete;
  int32_t Feed(const Bytes &packet, int64_t pts = 0, bool record = true) {
    uint8_t *copy = static_cast<uint8_t *>(malloc(packet.empty() ? 1 : packet.size()));
    if (copy == nullptr) return -1;
    if (!packet.empty()) memcpy(copy, packet.data(), packet.size());
    out = PgsDisplaySet{};
    int32_t r =
        PgsEpochDecode(h, copy, static_cast<uint32_t>(packet.size()), pts, record ? &out : nullptr);
    free(copy);
    return r;
  }
};

// The picture's pixels line by line, without the stride.
inline std::vector<uint8_t> Pixels(const PgsEpochPicture &p) {
  std::vector<uint8_t> v(size_t(p.width) * p.height);
  // The width as stride packs the lines without gaps; a refused copy yields an empty vector.
  if (!v.empty() && PgsEpochCopyPicture(&p, v.data(), p.width, uint32_t(v.size())) != 0) v.clear();
  return v;
}

// The part of @p img at (x, y), w x h.
inline std::vector<uint8_t> Crop(const Image &img, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  // Needs x + w <= img.w and y + h <= img.h; nothing here checks it.
  std::vector<uint8_t> v;
  for (uint32_t r = 0; r < h; ++r)
    v.insert(v.end(), img.px.begin() + long(size_t(y + r) * img.w + x),
             img.px.begin() + long(size_t(y + r) * img.w + x + w));
  return v;
}

// One whole display set: presentation, windows, palette 0, objects, end.
inline Bytes DisplaySet(const Pcs &s, const std::vector<Win> &ws,
                        const std::vector<std::pair<uint16_t, Image>> &objects) {
  // The palette sent is 0 whatever s.palette names, and the objects all get version 0.
  Bytes b = Cat({Presentation(s), Windows(ws), Greys()});
  for (const auto &o : objects) {
    Bytes seg = Object(o.first, 0, o.second);
    b.insert(b.end(), seg.begin(), seg.end());
  }
  Bytes e = End();
  b.insert(b.end(), e.begin(), e.end());
  return b;
}

}  // namespace epochtest

#endif
