// SPDX-License-Identifier: BSD-2-Clause
// Hostile payloads for the page handle: each asks one call for much work or
// memory (many regions, many references, repeated fills, resizes, a display
// that shrinks) at a chosen display size. The budget test and the benchmark
// both run them.
#ifndef SUBDEC_TESTS_DVB_PAGE_ATTACKS_H
#define SUBDEC_TESTS_DVB_PAGE_ATTACKS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tests/dvb/dvb_builder.h"

namespace dvbtest {

constexpr size_t kAttackBytes = 65000;  // a whole PES payload

// A 2-bit code string of one line of n pixels of value v (1..3) in runs of
// up to 284 pixels, its end code and the end-of-line code.
inline Bytes LongLine2(uint32_t n, uint8_t v) {
  uint32_t bits = 0, acc = 0;
  Bytes b = {0x10};
  auto put = [&](uint32_t value, uint32_t width) {
    acc = (acc << width) | value;
    bits += width;
    while (bits >= 8) {
      b.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
      bits -= 8;
    }
  };
  while (n >= 29) {
    const uint32_t run = n < 284 ? n : 284;
    put(0, 2);  // 00 00 11: 29 to 284 pixels
    put(0, 2);
    put(3, 2);
    put(run - 29, 8);
    put(v, 2);
    n -= run;
  }
  for (; n > 0; --n) put(v, 2);
  put(0, 6);  // end of string
  if (bits != 0) put(0, 8 - bits);
  b.push_back(0xF0);
  return b;
}

// An object of lines of w pixels, as many as fit in about @p bytes.
inline Bytes BigObjectField(uint32_t w, uint32_t lines, size_t bytes) {
  Bytes field;
  const Bytes line = LongLine2(w, 3);
  for (uint32_t i = 0; i < lines && field.size() + line.size() <= bytes; ++i)
    field.insert(field.end(), line.begin(), line.end());
  return field;
}

struct Attack {
  std::string name;
  uint16_t width;  // display
  uint16_t height;
  std::vector<Bytes> payloads;  // fed in turn to one handle; the last is measured
};

inline Payload WithDisplay(uint16_t w, uint16_t h) {
  Payload p;
  p.Display(static_cast<uint16_t>(w - 1), static_cast<uint16_t>(h - 1));
  return p;
}

// An 8-bit region of w x h, version v, filled with code when fill.
inline RegionSpec Region8(uint8_t id, uint16_t w, uint16_t h, uint8_t version, bool fill,
                          uint8_t code = 0) {
  RegionSpec r;
  r.id = id;
  r.width = w;
  r.height = h;
  r.depthCode = 3;
  r.version = version;
  r.fill = fill;
  r.code8 = code;
  return r;
}

// 64 regions stacked over the display, each listing one large object 64 times.
// A mode-change page of 64 8-bit regions of w x h/64 stacked over the
// display; region i lists objects(i).
template <typename Objects>
Payload Stacked(uint16_t w, uint16_t h, Objects objects) {
  Payload p = WithDisplay(w, h);
  const uint16_t rh = static_cast<uint16_t>(h / 64);
  std::vector<PageEntry> list;
  for (int i = 0; i < 64; ++i)
    list.push_back({static_cast<uint8_t>(i), 0, static_cast<uint16_t>(i * rh)});
  p.Page(5, 2, list);
  for (int i = 0; i < 64; ++i) {
    RegionSpec r = Region8(static_cast<uint8_t>(i), w, rh, 0, false);
    r.objects = objects(i);
    p.Region(r);
  }
  return p;
}

inline Bytes ManyReferences(uint16_t w, uint16_t h, bool sameObject) {
  Payload p = Stacked(w, h, [sameObject](int i) {
    std::vector<ObjectEntry> list;
    for (int j = 0; j < 64; ++j) {
      const uint16_t id = sameObject ? 1 : static_cast<uint16_t>(i * 64 + j);
      list.push_back({id, 0, static_cast<uint16_t>(j), 0});
    }
    return list;
  });
  if (sameObject) {
    const size_t room = kAttackBytes - p.NoEnd().size() - 32;
    p.Object(1, BigObjectField(w, 100000, room), {});
  } else {
    // Every place its own small object: as many as fit.
    const Bytes line = LongLine2(w, 2);
    for (int i = 0; p.NoEnd().size() + line.size() + 20 < kAttackBytes && i < 4096; ++i)
      p.Object(static_cast<uint16_t>(i), line, {});
  }
  return p.End().NoEnd();
}

// One display-sized region sent again and again with its fill flag (a new
// version each time), optionally each followed by a one-pixel object.
inline Bytes RepeatedFills(uint16_t w, uint16_t h, bool withObject) {
  Payload p = WithDisplay(w, h);
  p.Page(5, 2, {{1, 0, 0}});
  const Bytes dot = LongLine2(1, 1);
  for (int i = 0; p.NoEnd().size() + 40 < kAttackBytes; ++i) {
    RegionSpec r = Region8(1, w, h, static_cast<uint8_t>(i & 15), true, static_cast<uint8_t>(i));
    r.objects = {{1, 0, static_cast<uint16_t>(i % w), 0}};
    p.Region(r);
    if (withObject) p.Object(1, dot, {});
  }
  return p.End().NoEnd();
}

// A region growing and shrinking in turn between a quarter of the display
// and the whole display, then drawn.
inline Bytes Resizes(uint16_t w, uint16_t h) {
  Payload p = WithDisplay(w, h);
  p.Page(5, 2, {{1, 0, 0}});
  for (int i = 0; p.NoEnd().size() + 40 < kAttackBytes; ++i) {
    RegionSpec r =
        Region8(1, (i & 1) ? w : static_cast<uint16_t>(w / 2),
                (i & 1) ? h : static_cast<uint16_t>(h / 2), static_cast<uint8_t>(i & 15), false);
    r.objects = {{1, 0, 0, 0}};
    p.Region(r);
  }
  p.Object(1, LongLine2(8, 3), {});
  return p.End().NoEnd();
}

// One object segment of the same id again and again, each placed in 64
// regions: only the last one shows.
inline Bytes Replacements(uint16_t w, uint16_t h) {
  Payload p = Stacked(w, h, [](int) { return std::vector<ObjectEntry>{{1, 0, 0, 0}}; });
  const Bytes line = LongLine2(w, 3);
  while (p.NoEnd().size() + line.size() + 20 < kAttackBytes) p.Object(1, line, {});
  return p.End().NoEnd();
}

// A full-display region at the largest display, then a display of 720 x 576
// with a full-display region on a normal-case page.
inline std::vector<Bytes> ShrinkingDisplay(uint16_t w, uint16_t h) {
  Payload a = WithDisplay(w, h);
  const RegionSpec big = Region8(1, w, h, 0, true, 1);
  a.Page(5, 2, {{1, 0, 0}}).Region(big);
  Payload b = WithDisplay(720, 576);
  const RegionSpec sd = Region8(2, 720, 576, 0, true, 2);
  b.Page(5, 0, {{2, 0, 0}}, 1).Region(sd);
  return {a.End().NoEnd(), b.End().NoEnd()};
}

inline std::vector<Attack> Attacks() {
  struct Size {
    const char *name;
    uint16_t w, h;
  };
  const Size sizes[] = {{"SD", 720, 576}, {"HD", 1920, 1080}, {"cap", 4096, 2160}};
  std::vector<Attack> all;
  for (const Size &s : sizes) {
    const std::string at = std::string(" at ") + s.name;
    all.push_back(
        {"one object placed 64 x 64 times" + at, s.w, s.h, {ManyReferences(s.w, s.h, true)}});
    all.push_back(
        {"4096 places, each its own object" + at, s.w, s.h, {ManyReferences(s.w, s.h, false)}});
    all.push_back({"repeated fills" + at, s.w, s.h, {RepeatedFills(s.w, s.h, false)}});
    all.push_back({"fills each with an object" + at, s.w, s.h, {RepeatedFills(s.w, s.h, true)}});
    all.push_back({"region resized back and forth" + at, s.w, s.h, {Resizes(s.w, s.h)}});
    all.push_back({"one object replaced in 64 regions" + at, s.w, s.h, {Replacements(s.w, s.h)}});
  }
  all.push_back({"display shrinking from the cap", 720, 576, ShrinkingDisplay(4096, 2160)});
  return all;
}

}  // namespace dvbtest

#endif
