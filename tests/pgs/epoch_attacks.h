// SPDX-License-Identifier: BSD-2-Clause
// Hostile whole payloads for the epoch decoder: each is at most 64 KiB and
// aims at one way a call could cost far more than its bytes (objects
// replaced again and again, one object shown by many display sets, many
// objects, split objects taking turns, coded data that keeps growing,
// palettes restarted by every epoch). The budget test holds each to the
// handle's work budget; bench/pgs_epoch_attacks times them.
#ifndef SUBDEC_TESTS_PGS_EPOCH_ATTACKS_H
#define SUBDEC_TESTS_PGS_EPOCH_ATTACKS_H

#include <string>
#include <vector>

#include "tests/pgs/epoch_builder.h"

namespace epochtest {

constexpr size_t kAttackPayloadMax = 65535;

struct Attack {
  std::string name;
  uint32_t side_w, side_h;     // the video, and the objects' size
  std::vector<Bytes> packets;  // a set-up payload (may be empty), then the attack
};

// An object of w x h coding its first line only (one run of colour 1); every
// other line is left to the decoder.
inline Bytes OneLineObject(uint16_t id, uint8_t version, uint32_t w, uint32_t h) {
  Bytes rle;
  Run(&rle, 1, w);
  rle.push_back(0);
  rle.push_back(0);
  Bytes p;
  PutBe16(&p, id);
  p.push_back(version);
  p.push_back(0xC0);
  PutBe24(&p, uint32_t(rle.size() + 4));
  PutBe16(&p, w);
  PutBe16(&p, h);
  p.insert(p.end(), rle.begin(), rle.end());
  return Segment(0x15, p);
}

// The first segment of a split object: @p declared coded bytes announced,
// @p here of them (all 0: line ends) in this segment.
inline Bytes SplitFirst(uint16_t id, uint8_t version, uint32_t w, uint32_t h, uint32_t declared,
                        uint32_t here) {
  Bytes p;
  PutBe16(&p, id);
  p.push_back(version);
  p.push_back(0x80);
  PutBe24(&p, declared + 4);
  PutBe16(&p, w);
  PutBe16(&p, h);
  p.insert(p.end(), here, 0);
  return Segment(0x15, p);
}

inline Bytes SplitLast(uint16_t id, uint8_t version, uint32_t n) {
  Bytes p;
  PutBe16(&p, id);
  p.push_back(version);
  p.push_back(0x40);
  p.insert(p.end(), n, 0);
  return Segment(0x15, p);
}

inline Pcs AttackShow(uint32_t w, uint32_t h, std::vector<Comp> objects, uint8_t state,
                      uint16_t number = 0) {
  Pcs s;
  s.width = uint16_t(w);
  s.height = uint16_t(h);
  s.state = state;
  s.number = number;
  s.objects = std::move(objects);
  return s;
}

// Appends @p unit to @p b as often as fits under the payload limit, less
// @p reserve bytes kept for a tail.
inline void Repeat(Bytes *b, const Bytes &unit, size_t reserve = 0) {
  while (b->size() + unit.size() + reserve <= kAttackPayloadMax)
    b->insert(b->end(), unit.begin(), unit.end());
}

inline std::vector<Attack> Attacks(uint32_t w, uint32_t h) {
  std::vector<Attack> out;
  const Bytes open = Cat({Presentation(AttackShow(w, h, {{0, 0, 0, 0}}, PGS_EPOCH_STATE_START)),
                          Windows({{0, 0, 0, uint16_t(w), uint16_t(h)}}), Greys()});
  const Bytes end = End();
  {
    // Object 0 replaced by every segment, then shown.
    Bytes b = open;
    Repeat(&b, OneLineObject(0, 0, w, h), end.size());
    b = Cat({b, end});
    out.push_back({"object replaced in one payload", w, h, {b}});
  }
  {
    // The same, without a presentation: the objects wait for a later one.
    Bytes b;
    Repeat(&b, OneLineObject(0, 0, w, h));
    out.push_back({"object replaced, nothing shown", w, h, {open, b}});
  }
  {
    // A new version of object 0, then a display set showing it, over and over.
    Bytes unit = Cat({OneLineObject(0, 1, w, h),
                      Presentation(AttackShow(w, h, {{0, 0, 0, 0}}, PGS_EPOCH_STATE_NORMAL)), end});
    Bytes b;
    Repeat(&b, unit);
    out.push_back({"object redrawn by every display set", w, h, {Cat({open, end}), b}});
  }
  {
    // One object referred to twice by every display set.
    Bytes unit =
        Cat({Presentation(AttackShow(w, h, {{0, 0, 0, 0}, {0, 0, 0, 0, false, true, 0, 0, 8, 8}},
                                     PGS_EPOCH_STATE_NORMAL)),
             end});
    Bytes b = Cat({open, OneLineObject(0, 0, w, h)});
    Repeat(&b, unit);
    out.push_back({"one object, many references", w, h, {b}});
  }
  {
    // As many objects as an epoch holds, each a whole display, twice over.
    Bytes b = open;
    for (int round = 0; round < 2; ++round)
      for (uint16_t id = 0; id < PGS_EPOCH_OBJECTS_MAX + 8; ++id) {
        Bytes o = OneLineObject(id, uint8_t(round), w, h);
        if (b.size() + o.size() + end.size() > kAttackPayloadMax) break;
        b = Cat({b, o});
      }
    b = Cat({b, end});
    out.push_back({"many objects", w, h, {b}});
  }
  {
    // Two split objects taking turns, each completed before the other starts.
    Bytes unit = Cat({SplitFirst(0, 0, w, h, 8, 4), SplitLast(0, 0, 4),
                      SplitFirst(1, 0, w, h, 8, 4), SplitLast(1, 0, 4)});
    Bytes b = open;
    Repeat(&b, unit, end.size());
    b = Cat({b, end});
    out.push_back({"split objects taking turns", w, h, {b}});
  }
  {
    // First segments announcing ever more coded data.
    Bytes b = open;
    uint32_t declared = 1024;
    for (;;) {
      Bytes o = SplitFirst(0, 0, w, h, declared, 1);
      if (b.size() + o.size() > kAttackPayloadMax) break;
      b = Cat({b, o});
      declared += 4096;
    }
    out.push_back({"coded data announced ever larger", w, h, {b}});
  }
  {
    // Every epoch restarts the palette.
    Bytes unit = Cat({Presentation(AttackShow(w, h, {}, PGS_EPOCH_STATE_START)),
                      Segment(0x14, {0, 0, 7, 100, 128, 128, 255})});
    Bytes b;
    Repeat(&b, unit);
    out.push_back({"palette restarted by every epoch", w, h, {b}});
  }
  return out;
}

}  // namespace epochtest

#endif
